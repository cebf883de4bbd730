// How much of a core the editor's message thread uses, measured as a user sees the editor: in a
// real window, with an audio thread calling processBlock in real time, for a fixed time. It
// reports the message thread's CPU time per second of wall time (median and spread over several
// runs) and how many pixels the editor asked to have repainted.
//
//   idle:    default settings, transport stopped, no keys held, nothing changing
//   playing: the bundled example (examples/example.args) with its keys held, transport rolling
//   window:  an empty component of the editor's size in the same window, for the floor that
//            JUCE's own window handling costs
//
// Without a window nothing is painted, so it needs an X display: run it through
// bench/run-editor-bench.sh, which starts a private Xvfb when there is no display.

#include "EditorRepaintRecorder.h"
#include "RenderOptions.h"
#include "editor/LaneView.h"
#include "plugin/PluginProcessor.h"
#include "render/OfflineTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowManagerAtoms.h"

#include <algorithm>
#include <ctime>
#include <iostream>

// JUCE's own step of the message loop (juce_events). With false it waits for the next event, as
// an application's message loop does; runDispatchLoopUntil instead polls every millisecond,
// which would cost more than the editor being measured. JUCE 8 moved it into its detail
// namespace.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
namespace messageLoop = juce::detail;
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
namespace messageLoop = juce;
#endif

namespace
{
struct BenchOptions
{
    juce::StringArray modes{"idle", "playing"};
    int runs = 5;
    double seconds = 10.0;
    double warmUpSeconds = 1.5;
    float scale = 1.0f;
    int laneView = LaneView::gate; // what the step cells show
    juce::File example{LARKSPUR_EXAMPLE_ARGS};
};

juce::String usage()
{
    return "Usage: LarkspurEditorBench [options]\n"
           "  --mode idle|playing|window|both   what to measure (default both: idle and playing)\n"
           "  --runs N                   runs per mode (default 5)\n"
           "  --seconds S                measured time per run (default 10)\n"
           "  --warm-up S                time before the measured one (default 1.5)\n"
           "  --scale F                  editor scale, 1 to 2 (default 1)\n"
           "  --lane NAME                what the steps show: Gate (default), Velocity, Pitch ...\n"
           "  --example FILE             the settings played in the playing mode\n";
}

juce::String parse (const juce::StringArray& args, BenchOptions& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--help" || arg == "-h")
            return "help";
        if (i + 1 >= args.size())
            return arg + " needs a value";
        const auto value = args[++i];
        if (arg == "--mode")
            options.modes =
                value == "both" ? juce::StringArray{"idle", "playing"} : juce::StringArray{value};
        else if (arg == "--runs")
            options.runs = juce::jlimit (1, 100, value.getIntValue());
        else if (arg == "--seconds")
            options.seconds = juce::jlimit (0.5, 600.0, value.getDoubleValue());
        else if (arg == "--warm-up")
            options.warmUpSeconds = juce::jlimit (0.0, 600.0, value.getDoubleValue());
        else if (arg == "--scale")
            options.scale = juce::jlimit (1.0f, 2.0f, value.getFloatValue());
        else if (arg == "--lane")
        {
            options.laneView = -1;
            for (int view = 0; view < LaneView::count; ++view)
                if (LaneView::name ((LaneView::Id)view).equalsIgnoreCase (value))
                    options.laneView = view;
            if (options.laneView < 0)
                return "unknown lane " + value;
        }
        else if (arg == "--example")
            options.example = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
            return "unknown option " + arg;
    }
    for (const auto& mode : options.modes)
        if (mode != "idle" && mode != "playing" && mode != "window")
            return "unknown mode " + mode;
    return {};
}

/** Runs the message loop as an application does for a time. A timer wakes it every 100 ms (an
    application's transport display does as much), so that the end is noticed. */
void runMessageLoopFor (double milliseconds)
{
    struct Waker final : juce::Timer
    {
        void timerCallback() override {}
    } waker;
    waker.startTimer (100);
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        messageLoop::dispatchNextMessageOnSystemQueue (false);
}

/** The measured part of a run, by a name of its own: a callgrind run counts only what the
    message thread does inside it (bench/editor/run-idle-callgrind.sh). */
__attribute__ ((noinline)) void runMeasuredMessageLoopFor (double milliseconds)
{
    runMessageLoopFor (milliseconds);
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1.0e-9;
}

/** Calls processBlock in real time, as an audio device would: keys pressed in the first block
    while the transport stands still, then the transport rolls (or not). */
class RealTimeHost final : private juce::Thread
{
public:
    RealTimeHost (LarkspurAudioProcessor& p, std::vector<int> keys, bool rolling, double tempo)
        : juce::Thread ("bench audio")
        , processor (p)
        , heldKeys (std::move (keys))
        , playing (rolling)
    {
        transport.bpm = tempo;
        processor.setPlayHead (&transport);
        processor.prepareToPlay (transport.rate, blockSize);
        startThread (juce::Thread::Priority::high);
    }

    ~RealTimeHost() override
    {
        stopThread (2000);
        processor.setPlayHead (nullptr);
    }

private:
    void run() override
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        for (const auto note : heldKeys)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);

        const auto blockMs = 1000.0 * blockSize / transport.rate;
        auto due = juce::Time::getMillisecondCounterHiRes();
        auto first = true;
        while (!threadShouldExit())
        {
            processor.processBlock (audio, midi);
            midi.clear();
            if (transport.playing)
                transport.sample += blockSize;
            if (first)
                transport.playing = playing;
            first = false;

            due += blockMs;
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 1.0)
                juce::Thread::sleep ((int)wait);
        }
    }

    static constexpr int blockSize = 512;
    LarkspurAudioProcessor& processor;
    OfflineTransport transport;
    const std::vector<int> heldKeys;
    const bool playing;
};

LarkspurAudioProcessor::Options isolatedProcessorOptions (const juce::File& folder)
{
    LarkspurAudioProcessor::Options options;
    options.midiDevices = MidiOutputDevices::createNoDevices();
    options.presetFile = folder.getChildFile ("none").getChildFile ("LarkspurPresets.json");
    options.bundledPresetFile = options.presetFile;
    return options;
}

juce::String applyExample (LarkspurAudioProcessor& processor, const juce::File& example,
                           RenderSettings& settings)
{
    RenderOptions parsed;
    if (const auto error = parsed.parse ({"--config", example.getFullPathName()});
        error.isNotEmpty())
        return error;
    settings = parsed.settings;
    for (const auto& [id, value] : settings.parameters)
    {
        auto* param = processor.getParameters().getParameter (id);
        if (param == nullptr)
            return "no parameter " + id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    return {};
}

struct RunResult
{
    double cpuPercent = 0.0;
    double repaintedPixelsPerSecond = 0.0;
    int repaintRequestsPerSecond = 0;
};

RunResult measureOnce (const juce::String& mode, const BenchOptions& options)
{
    const juce::TemporaryFile scratch;
    LarkspurAudioProcessor processor (isolatedProcessorOptions (scratch.getFile()));
    processor.setEditorScale (options.scale);
    processor.setEditorLaneView (options.laneView);

    RenderSettings settings;
    const auto playing = mode == "playing";
    if (playing)
        if (const auto error = applyExample (processor, options.example, settings);
            error.isNotEmpty())
        {
            std::cerr << "LarkspurEditorBench: " << error << "\n";
            std::exit (2);
        }

    RealTimeHost host (processor, playing ? settings.heldKeys : std::vector<int>{}, playing,
                       settings.tempo);

    std::unique_ptr<juce::Component> editor;
    if (mode == "window")
        editor = std::make_unique<juce::Component>();
    else
        editor.reset (processor.createEditorIfNeeded());
    editor->setSize (juce::roundToInt (1212 * options.scale),
                     juce::roundToInt (276 * options.scale));
    juce::DocumentWindow window ("Larkspur editor benchmark", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);

    auto* recorder = new EditorRepaintRecorder (*editor);
    editor->setCachedComponentImage (recorder); // the editor owns it from here on

    runMessageLoopFor (options.warmUpSeconds * 1000.0);
    recorder->take();

    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = threadCpuSeconds();
    runMeasuredMessageLoopFor (options.seconds * 1000.0);
    const auto cpu = threadCpuSeconds() - cpuStart;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    const auto pixels = recorder->getRequestedPixels();
    const auto requests = recorder->getNumRequests();

    window.clearContentComponent();
    editor->setCachedComponentImage (nullptr);
    if (auto* pluginEditor = dynamic_cast<juce::AudioProcessorEditor*> (editor.get()))
        processor.editorBeingDeleted (pluginEditor);
    editor.reset();

    return {100.0 * cpu / wall, (double)pixels / wall, (int)std::lround (requests / wall)};
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void report (const juce::String& mode, const std::vector<RunResult>& runs,
             const BenchOptions& options)
{
    std::vector<double> cpu, pixels, requests;
    for (const auto& r : runs)
    {
        cpu.push_back (r.cpuPercent);
        pixels.push_back (r.repaintedPixelsPerSecond);
        requests.push_back (r.repaintRequestsPerSecond);
    }
    const auto [lo, hi] = std::minmax_element (cpu.begin(), cpu.end());
    std::cout << mode << ": message thread " << juce::String (median (cpu), 2) << " % of a core"
              << " (median of " << runs.size() << " runs of " << options.seconds << " s; min "
              << juce::String (*lo, 2) << ", max " << juce::String (*hi, 2)
              << "), repaint requests " << juce::String (median (requests), 0) << " /s, "
              << juce::String (median (pixels) / 1000.0, 1) << " kpixels/s (editor "
              << juce::roundToInt (1212 * options.scale) << " x "
              << juce::roundToInt (276 * options.scale) << ")\n";
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    BenchOptions options;
    if (const auto error = parse (args, options); error.isNotEmpty())
    {
        std::cerr << (error == "help" ? juce::String() : "LarkspurEditorBench: " + error + "\n\n")
                  << usage();
        return error == "help" ? 0 : 2;
    }
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        std::cerr << "LarkspurEditorBench needs an X display: run bench/run-editor-bench.sh\n";
        return 2;
    }
    createWindowManagerAtoms();

    for (const auto& mode : options.modes)
    {
        std::vector<RunResult> runs;
        for (int run = 0; run < options.runs; ++run)
        {
            runs.push_back (measureOnce (mode, options));
            std::cout << "  " << mode << " run " << run + 1 << ": "
                      << juce::String (runs.back().cpuPercent, 2) << " %, "
                      << runs.back().repaintRequestsPerSecond << " repaint requests/s, "
                      << juce::String (runs.back().repaintedPixelsPerSecond / 1000.0, 1)
                      << " kpixels/s\n"
                      << std::flush;
        }
        report (mode, runs, options);
    }
    return 0;
}
