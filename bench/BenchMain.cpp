// Entry point of vellarin_bench: JUCE is initialised first (the processor's parameter tree and
// notifications need a message manager), then the benchmarks named after presets are
// registered next to the fixed ones. The goal table follows whatever output the flags ask for.
#include "BenchSupport.h"
#include "GoalTable.h"

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    Vellarin::Bench::registerPresetBenchmarks();
    Vellarin::Bench::registerPatternBenchmarks();
    Vellarin::Bench::registerPitchVoiceBenchmarks();
    Vellarin::Bench::registerPitchShifterBenchmarks();
    Vellarin::Bench::registerPhysicsBenchmarks();
    Vellarin::Bench::registerDragFreezeBenchmarks();
    Vellarin::Bench::registerSilenceBenchmarks();
    Vellarin::Bench::registerPinkTriggerBenchmarks();
    Vellarin::Bench::registerPacedBenchmarks();
    Vellarin::Bench::registerBandLimitedReadBenchmarks();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    Vellarin::Bench::GoalTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
