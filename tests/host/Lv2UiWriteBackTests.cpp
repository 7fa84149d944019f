// The LV2 bundle under a minimal LV2 host of our own (the plug-in and its window loaded from the
// built library, as Ardour or jalv load them): a value the plug-in takes without the host having
// written its control port must reach the host through the plug-in's window, written to that
// port as any LV2 UI writes a control; values the host wrote itself are not echoed back.
#include "Lv2TestHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace Lv2TestHost;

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
