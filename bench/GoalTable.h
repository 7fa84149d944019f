// The goal table printed at the end of a run: one row per factory preset whose rows ran, with the
// load figures the performance goals are stated in and a mark for each goal, then the silence and
// pink-noise Trigger rows against theirs. It saves reading the goals off five separate tables.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vellarin::Bench
{

/** Passes every report on to the display reporter --benchmark_format and the other flags ask
    for, so the usual output comes out unchanged, keeps the load counters of the rows the goals
    are judged on, and prints the goal table last: after console output on the same stream,
    after JSON or CSV on stderr, so that stdout stays machine-readable. */
class GoalTableReporter : public benchmark::BenchmarkReporter
{
public:
    GoalTableReporter();

    bool ReportContext (const Context& context) override;
    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    /** The counters of one benchmark row; over repetitions, the median of each (voices: the
        most). One run of a cheap row can be a quarter off on a shared machine; the median of a
        few is steady. */
    struct Loads
    {
        double xRealTime = 0.0, worstLoad = 0.0, voices = 0.0;
    };

    void printTable (std::ostream& out) const;
    void printPaced (std::ostream& out) const;
    const Loads* find (const std::string& row) const;

    std::unique_ptr<benchmark::BenchmarkReporter> display;
    std::map<std::string, std::vector<Loads>> runsOf; // every run, by row name, e.g. "preset/Quarter_Echo/64"
    std::map<std::string, Loads> loads;                 // their medians, made at the end
    std::vector<std::string> pacedRows;                 // "paced/NAME/BLOCK", in the order run
    std::vector<std::string> steadyInputs; // "silence/NAME" and "pinkTrigger/NAME", in the order run
};

} // namespace Vellarin::Bench
