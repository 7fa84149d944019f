// The goal table: the goals themselves, how a row's counters are kept, and the printing.
#include "GoalTable.h"

#include "BenchSupport.h"

#include "content/Presets.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace Vellarin::Bench
{
namespace
{
// Judged against worstLoad in the 64-sample preset, drag and freeze rows and in every paced row.
constexpr double kMaxWorstLoad = 0.5;              // of the block's duration, at 64 samples
constexpr double kMinRealTime = 10.0;              // every preset, at 64 and 512 samples
constexpr double kMinRealTimePlainDelay = 150.0;   // Delay presets without pitch voices
constexpr double kMinRealTimeSilence = 500.0;      // digital silence, nothing ringing
constexpr double kMinRealTimePinkTrigger = 20.0;   // steady pink noise in Trigger mode

// vsnprintf truncates anything longer than 255 characters; the result is returned as a
// std::string.
std::string printed (const char* format, ...)
{
    char text[256];
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof (text), format, args);
    va_end (args);
    return text;
}

/** One goal over the cells of a row: "-" when none of them ran. */
struct Mark
{
    // failed sticks once set, so a single failing cell fails the whole mark. A mark never checked
    // keeps judged false and prints "-".
    bool judged = false, failed = false;

    void check (bool met) noexcept
    {
        judged = true;
        failed = failed || ! met;
    }

    const char* text() const noexcept { return ! judged ? "-" : failed ? "FAIL" : "ok"; }
};

// Reverses benchmarkName for display; a name that already held underscores would print them as
// spaces too.
std::string spaced (std::string name)
{
    std::replace (name.begin(), name.end(), '_', ' ');
    return name;
}
} // namespace

// The library makes this reporter for whoever asks and keeps no use of it when it is handed one,
// so it is owned here.
GoalTableReporter::GoalTableReporter() : display (benchmark::CreateDefaultDisplayReporter())
{
}

bool GoalTableReporter::ReportContext (const Context& context)
{
    // Forwarding the context lets the display reporter print its usual header.
    return display->ReportContext (context);
}

void GoalTableReporter::ReportRuns (const std::vector<Run>& runs)
{
    // A repeated row shows its aggregates (mean, median, spread) rather than every repetition.
    std::vector<Run> shown;
    for (const auto& run : runs)
        if ((run.run_type == Run::RT_Aggregate) == (run.repetitions > 1))
            shown.push_back (run);
    if (! shown.empty())
        display->ReportRuns (shown);

    for (const auto& run : runs)
    {
        // Only successful raw runs feed the goal table; the medians are computed here, not taken
        // from the library's aggregates.
        if (run.error_occurred || run.run_type != Run::RT_Iteration)
            continue;
        const auto counter = [&run] (const char* name)
        {
            const auto found = run.counters.find (name);
            return found != run.counters.end() ? found->second.value : 0.0;
        };

        // Registered by name, so the function name is the row's name without the iteration suffix.
        const std::string& row = run.run_name.function_name;
        // Every repetition of a row adds one entry, so each row in runsOf holds at least one.
        runsOf[row].push_back ({ counter ("xRealTime"), counter ("worstLoad"), counter ("voices") });

        for (const char* kind : { "silence/", "pinkTrigger/" })
            if (row.rfind (kind, 0) == 0)
            {
                // Drops the block size, so "silence/Name/64" and "silence/Name/512" share one
                // steady-input line. Inputs are kept once each, in the order first seen.
                const auto input = row.substr (0, row.rfind ('/'));
                if (std::find (steadyInputs.begin(), steadyInputs.end(), input) == steadyInputs.end())
                    steadyInputs.push_back (input);
            }
        // Paced rows are kept whole, block size included, because printPaced prints one line per
        // block size.
        if (row.rfind ("paced/", 0) == 0 && std::find (pacedRows.begin(), pacedRows.end(), row) == pacedRows.end())
            pacedRows.push_back (row);
    }
}

void GoalTableReporter::Finalize()
{
    // The display reporter finishes its own table before the goal table is printed.
    display->Finalize();

    for (const auto& [row, all] : runsOf)
    {
        const auto median = [&all = all] (double Loads::*field)
        {
            std::vector<double> values;
            for (const auto& l : all)
                values.push_back (l.*field);
            std::sort (values.begin(), values.end());
            const size_t n = values.size();
            // Odd counts take the middle value; even counts average the two middle ones, so 10,
            // 12, 14, 20 gives 13.
            return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
        };
        Loads& l = loads[row];
        l.xRealTime = median (&Loads::xRealTime);
        l.worstLoad = median (&Loads::worstLoad);
        // Voices take the maximum over repetitions, not the median.
        for (const auto& one : all)
            l.voices = std::max (l.voices, one.voices);
    }

    // After a console table the goal table is one more table; after JSON or CSV it would make
    // stdout unreadable to a parser.
    const bool console = dynamic_cast<benchmark::ConsoleReporter*> (display.get()) != nullptr;
    // A console display keeps stdout; for any other format the table goes to stderr.
    auto& out = console ? display->GetOutputStream() : display->GetErrorStream();
    printTable (out);
    printPaced (out);
    out.flush();
}

const GoalTableReporter::Loads* GoalTableReporter::find (const std::string& row) const
{
    const auto found = loads.find (row);
    // A null result means the row never ran; the cell lambdas print it as "-".
    return found != loads.end() ? &found->second : nullptr;
}

void GoalTableReporter::printTable (std::ostream& out) const
{
    const auto xRealTime = [] (const Loads* l) { return l != nullptr ? printed ("%.1f", l->xRealTime) : "-"; };
    const auto worst = [] (const Loads* l) { return l != nullptr ? printed ("%.3f", l->worstLoad) : "-"; };

    std::string presetRows;
    int shown = 0, withoutFail = 0;
    const auto& presets = Presets::all();
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto name = benchmarkName (presets[(size_t) i].name);
        const auto* at64 = find ("preset/" + name + "/64");
        const auto* at512 = find ("preset/" + name + "/512");
        const auto* drag = find ("drag/" + name + "/64");
        const auto* freeze = find ("freeze/" + name + "/64");
        // A preset with none of its four rows is left out and not counted in shown.
        if (at64 == nullptr && at512 == nullptr && drag == nullptr && freeze == nullptr)
            continue;

        // Delay mode runs a pitch shifter for every distinct shift in the pattern, none in Trigger
        // mode. A dragged line may strike other lines, so the preset's own rows decide when they ran.
        const bool trigger = isTriggerPreset (i);
        const bool played = at64 != nullptr || at512 != nullptr;
        double voices = 0.0;
        // When neither played row exists, the drag and freeze rows supply the voice count instead.
        for (const auto* l : { played ? at64 : drag, played ? at512 : freeze })
            voices = l != nullptr ? std::max (voices, l->voices) : voices;
        // A Trigger preset is never plain Delay, whatever its voice count.
        const bool plainDelay = ! trigger && voices == 0.0;

        Mark fast, worstBlock, fastPlainDelay;
        // The speed goals judge only the 64- and 512-sample played rows.
        for (const auto* l : { at64, at512 })
            if (l != nullptr)
            {
                fast.check (l->xRealTime >= kMinRealTime);
                if (plainDelay)
                    fastPlainDelay.check (l->xRealTime >= kMinRealTimePlainDelay);
            }
        // Worst block is judged at 64 samples only; the 512-sample worst is neither shown nor
        // judged.
        for (const auto* l : { at64, drag, freeze })
            if (l != nullptr)
                worstBlock.check (l->worstLoad <= kMaxWorstLoad);

        presetRows += printed ("%-16s %-7s %6.0f %8s %9s %8s %8s %10s   %-6s %-11s %s\n",
                               presets[(size_t) i].name.toRawUTF8(), trigger ? "Trigger" : "Delay", voices,
                               xRealTime (at64).c_str(), worst (at64).c_str(), xRealTime (at512).c_str(),
                               worst (drag).c_str(), worst (freeze).c_str(), fast.text(), worstBlock.text(),
                               plainDelay ? fastPlainDelay.text() : "n/a");
        ++shown;
        // Unchecked marks keep failed false, so a goal that did not apply never costs a preset its
        // count.
        withoutFail += fast.failed || worstBlock.failed || fastPlainDelay.failed ? 0 : 1;
    }

    // With neither preset rows nor steady inputs, the explanation is skipped too. printPaced is
    // called separately and still prints.
    if (shown == 0 && steadyInputs.empty())
        return;

    out << "\nGoal table (48 kHz stereo). xRT: times faster than real time. worst: the slowest block's time\n"
           "over its duration. A repeated row gives the median of its runs. drag@64, freeze@64: the worst\n"
           "64-sample block while a line is dragged, and over blocks where freeze engages. voices: the most\n"
           "pitch shifters running. A mark judges the cells that ran (- = not run).\n"
        << printed ("Goals: every preset >=%.0fx at 64 and 512 samples, worst <= %.1f at 64\n"
                    "(playing, dragging, engaging freeze); Delay presets without pitch voices >=%.0fx.\n\n",
                    kMinRealTime, kMaxWorstLoad, kMinRealTimePlainDelay);

    // The preset header and summary appear only when at least one preset row was built.
    if (shown > 0)
    {
        const auto fastGoal = printed (">=%.0fx", kMinRealTime);
        const auto worstGoal = printed ("worst<=%.1f", kMaxWorstLoad);
        const auto plainDelayGoal = printed (">=%.0fx", kMinRealTimePlainDelay);
        out << printed ("%-16s %-7s %6s %8s %9s %8s %8s %10s   %-6s %-11s %s\n", "Preset", "Mode", "voices",
                        "xRT@64", "worst@64", "xRT@512", "drag@64", "freeze@64", fastGoal.c_str(), worstGoal.c_str(),
                        plainDelayGoal.c_str())
            << presetRows << printed ("%d of %d presets shown have no FAIL.\n\n", withoutFail, shown);
    }

    if (! steadyInputs.empty())
    {
        out << printed ("%-26s %-16s %8s %9s %9s %9s   %s\n", "Steady input", "Preset", "xRT@64", "worst@64",
                        "xRT@512", "worst@512", "goal");
        for (const auto& input : steadyInputs)
        {
            // The prefix picks the goal: 500x for silence, 20x for pink noise in Trigger mode.
            const bool silent = input.rfind ("silence/", 0) == 0;
            const double goal = silent ? kMinRealTimeSilence : kMinRealTimePinkTrigger;
            const auto* at64 = find (input + "/64");
            const auto* at512 = find (input + "/512");
            Mark mark;
            for (const auto* l : { at64, at512 })
                if (l != nullptr)
                    mark.check (l->xRealTime >= goal);

            out << printed ("%-26s %-16s %8s %9s %9s %9s   %-7s %s\n",
                            silent ? "silence after silence" : "pink noise, Trigger mode",
                            spaced (input.substr (input.find ('/') + 1)).c_str(), xRealTime (at64).c_str(),
                            worst (at64).c_str(), xRealTime (at512).c_str(), worst (at512).c_str(),
                            printed (">=%.0fx", goal).c_str(), mark.text());
        }
        out << '\n';
    }
}

void GoalTableReporter::printPaced (std::ostream& out) const
{
    // Without paced rows this section and its header are not printed.
    if (pacedRows.empty())
        return;

    out << "Played on the clock, as a host plays (each block when due, the audio thread asleep between).\n"
        << printed ("audio: the audio thread's x real time and worst block. Goal: worst <= %.1f.\n\n", kMaxWorstLoad)
        << printed ("%-23s %6s %10s %11s   %s\n", "Preset", "block", "audio xRT", "audio worst", "goal");
    for (const auto& row : pacedRows)
    {
        const auto* l = find (row);
        // In "paced/Name/512", 6 is the length of "paced/". The name is the text between it and
        // the last slash, and the block is "512".
        const auto name = row.substr (6, row.rfind ('/') - 6);
        const auto block = row.substr (row.rfind ('/') + 1);
        Mark mark;
        // Paced rows judge only the worst block; there is no speed goal.
        mark.check (l->worstLoad <= kMaxWorstLoad);
        out << printed ("%-23s %6s %10.1f %11.3f   %s\n", spaced (name).c_str(), block.c_str(), l->xRealTime,
                        l->worstLoad, mark.text());
    }
    out << '\n';
}

} // namespace Vellarin::Bench
