// The LV2 bundle under a minimal LV2 host of our own (the plug-in and its window loaded from the
// built library, as Ardour or jalv load them): a value the plug-in takes without the host having
// written its control port must reach the host through the plug-in's window, written to that
// port as any LV2 UI writes a control; values the host wrote itself are not echoed back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string kBundle = VELLARIN_ARTEFACTS_DIR "/LV2/Vellarin FX.lv2/";
constexpr uint32_t kBlock = 512;

struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                           {
                               auto& ids = static_cast<UridMap*> (h)->ids;
                               return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
                           } };
    LV2_URID operator() (const char* uri) { return feature.map (this, uri); }
};

struct ControlPort
{
    uint32_t index;
    std::string symbol;
    float value;
};

/** The bundle's parameter ports (control inputs with a default), from its dsp.ttl. */
std::vector<ControlPort> parameterPorts()
{
    std::ifstream file (kBundle + "dsp.ttl");
    std::stringstream text;
    text << file.rdbuf();
    const std::string ttl = text.str();
    std::vector<ControlPort> ports;
    const std::regex port (R"re(lv2:index (\d+) ;\s*lv2:symbol "(\w+)" ;\s*lv2:name "[^"]*" ;\s*lv2:default ([-0-9.e]+))re");
    for (auto it = std::sregex_iterator (ttl.begin(), ttl.end(), port); it != std::sregex_iterator(); ++it)
        ports.push_back ({ (uint32_t) std::stoul ((*it)[1]), (*it)[2], std::stof ((*it)[3]) });
    return ports;
}

/** One plug-in instance with every port connected, as a host runs it. */
struct Plugin
{
    explicit Plugin (UridMap& mapIn) : map (mapIn)
    {
        library = dlopen ((kBundle + "libVellarin FX.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto descriptorFn = (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor");
        descriptor = descriptorFn (0);

        const int32_t maxBlock = (int32_t) kBlock;
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &bounded, nullptr };
        handle = descriptor->instantiate (descriptor, 48000.0, kBundle.c_str(), features);
        if (handle == nullptr)
            return;

        for (auto& buffer : audio)
            buffer.assign (kBlock, 0.0f);
        for (uint32_t i = 0; i < 4; ++i)
            descriptor->connect_port (handle, i, audio[i].data());
        sequenceIn.atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        descriptor->connect_port (handle, 4, &sequenceIn);
        descriptor->connect_port (handle, 5, sequenceOut.data());
        descriptor->connect_port (handle, 6, &latency);
        descriptor->connect_port (handle, 7, &freeWheeling);
        descriptor->connect_port (handle, 8, &enabled);
        ports = parameterPorts();
        for (auto& port : ports)
            descriptor->connect_port (handle, port.index, &port.value);
        descriptor->activate (handle);
    }

    ~Plugin()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
    }

    void run()
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (sequenceOut.data());
        out->atom = { (uint32_t) (sequenceOut.size() - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };
        descriptor->run (handle, kBlock);
    }

    ControlPort& port (const std::string& symbol)
    {
        for (auto& p : ports)
            if (p.symbol == symbol)
                return p;
        throw std::runtime_error ("no port " + symbol);
    }

    const LV2_State_Interface* state() const
    {
        return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    UridMap& map;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    LV2_Options_Option options[2] {};
    std::vector<float> audio[4];
    LV2_Atom_Sequence sequenceIn {};
    std::vector<uint8_t> sequenceOut = std::vector<uint8_t> (65536);
    float latency = 0, freeWheeling = 0, enabled = 1;
    std::vector<ControlPort> ports;
};

/** The properties a plug-in stores in its state, by key. */
struct StoredState
{
    std::map<uint32_t, std::pair<uint32_t, std::string>> values; // key -> (type, bytes)

    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        static_cast<StoredState*> (h)->values[key] = { type, std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& values = static_cast<StoredState*> (h)->values;
        const auto it = values.find (key);
        if (it == values.end())
            return nullptr;
        *size = it->second.second.size();
        *type = it->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.second.data();
    }
};

struct Write
{
    uint32_t port;
    float value;
};
} // namespace

TEST (Lv2Window, TellsTheHostAboutValuesItDidNotWrite)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    // A desktop's window manager defines these; a bare virtual display has none, and JUCE only
    // looks them up.
    for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
        XInternAtom (display, atom, False);
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 834, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);

    UridMap map;
    StoredState saved;
    {
        // A project saved with feedback at 0.45, set through the host's port.
        Plugin source (map);
        ASSERT_NE (source.handle, nullptr) << dlerror();
        source.port ("feedback").value = 0.45f;
        source.run();
        const LV2_Feature* none[] = { nullptr };
        ASSERT_EQ (source.state()->save (source.handle, StoredState::store, &saved, LV2_STATE_IS_POD, none), LV2_STATE_SUCCESS);
    }

    Plugin plugin (map);
    ASSERT_NE (plugin.handle, nullptr);
    auto& feedback = plugin.port ("feedback");
    ASSERT_GT (std::abs (feedback.value - 0.45f), 0.1f); // the port's default, which the host keeps
    plugin.run();

    // The window, embedded in a host window, with the host's write function.
    std::vector<Write> writes;
    const auto uiDescriptorFn = (LV2UI_DescriptorFunction) dlsym (plugin.library, "lv2ui_descriptor");
    const LV2UI_Descriptor* ui = uiDescriptorFn (0);
    const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
    const LV2_Feature instance { LV2_INSTANCE_ACCESS_URI, plugin.handle };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &instance, &parentFeature, &idleFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    const auto write = [] (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (protocol == 0 && size == sizeof (float))
            static_cast<std::vector<Write>*> (c)->push_back ({ port, *static_cast<const float*> (buffer) });
    };
    LV2UI_Handle window = ui->instantiate (ui, "https://tarnwick.audio/plugins/vellarin-fx", kBundle.c_str(), write, &writes, &widget, features);
    ASSERT_NE (window, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    const auto spin = [&] (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            plugin.run();
            idle->idle (window);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    };
    // What a host does with a UI's writes: the ports take the values.
    const auto hostTakesWrites = [&]
    {
        for (const auto& w : writes)
            for (auto& port : plugin.ports)
                if (port.index == w.port)
                    port.value = w.value;
        writes.clear();
    };
    const auto wrote = [&] (const ControlPort& port, float value)
    {
        for (const auto& w : writes)
            if (w.port == port.index && std::abs (w.value - value) < 1e-5f)
                return true;
        return false;
    };

    // Opened for the first time on an instance that restored nothing, the window loads its
    // first-run preset: the host hears of every value that changed.
    spin (40);
    hostTakesWrites();
    spin (20);
    EXPECT_TRUE (writes.empty()) << "the window echoed values the host already holds";

    // The plug-in restores the saved project; the host's port still says otherwise.
    const LV2_Feature* none[] = { nullptr };
    ASSERT_EQ (plugin.state()->restore (plugin.handle, StoredState::retrieve, &saved, 0, none), LV2_STATE_SUCCESS);
    for (int i = 0; i < 200 && ! wrote (feedback, 0.45f); ++i)
        spin (1);
    EXPECT_TRUE (wrote (feedback, 0.45f));
    EXPECT_NE (feedback.value, 0.45f) << "only the host writes its ports";

    hostTakesWrites();
    spin (20);
    EXPECT_TRUE (writes.empty());

    // A value the host writes is applied and not echoed back.
    plugin.port ("wetMix").value = 0.9f;
    spin (20);
    EXPECT_TRUE (writes.empty()) << writes.size() << " writes, first port " << (writes.empty() ? 0u : writes[0].port) << " = " << (writes.empty() ? 0.0f : writes[0].value);

    ui->cleanup (window);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
