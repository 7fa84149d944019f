// A minimal LV2 host of our own (plain C++, no JUCE): the built bundle's plug-in loaded from its
// library and run as Ardour or jalv run it, every port connected, its parameter ports found in
// its dsp.ttl, and the state extension's store and retrieve kept in a map.
#pragma once

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Lv2TestHost
{
// Ends with a slash: file names are appended to it, and instantiate receives it as the bundle
// path.
inline const std::string kBundle = VELLARIN_ARTEFACTS_DIR "/LV2/Vellarin FX.lv2/";
// Every instance is instantiated and run at this block size and rate.
inline constexpr uint32_t kBlock = 512;
inline constexpr double kSampleRate = 48000.0;

// Hands out URIDs from 1 upwards, in the order URIs are first requested, so the id 0 that LV2
// treats as invalid is never issued. emplace keeps an existing entry, so a repeated URI gets its
// first id: "a" gives 1, "b" gives 2, then "a" gives 1 again. Sharing one map between instances
// keeps state keys meaningful across them.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                           {
                               auto& ids = static_cast<UridMap*> (h)->ids;
                               return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
                           } };
    // Goes through the same callback the plug-in is given.
    LV2_URID operator() (const char* uri) { return feature.map (this, uri); }
};

// value is the very float connected to the port, so writing it is writing the port as a host does.
struct ControlPort
{
    uint32_t index;
    std::string symbol;
    float value;
};

/** The bundle's parameter ports (control inputs with a default), from its dsp.ttl. */
inline std::vector<ControlPort> parameterPorts()
{
    std::ifstream file (kBundle + "dsp.ttl");
    std::stringstream text;
    text << file.rdbuf();
    const std::string ttl = text.str();
    std::vector<ControlPort> ports;
    // Matches only ports whose index, symbol, name and default come in this order, separated by "
    // ;"; a port laid out any other way is not found.
    const std::regex port (R"re(lv2:index (\d+) ;\s*lv2:symbol "(\w+)" ;\s*lv2:name "[^"]*" ;\s*lv2:default ([-0-9.e]+))re");
    for (auto it = std::sregex_iterator (ttl.begin(), ttl.end(), port); it != std::sregex_iterator(); ++it)
        ports.push_back ({ (uint32_t) std::stoul ((*it)[1]), (*it)[2], std::stof ((*it)[3]) });
    return ports;
}

/** One plug-in instance with every port connected, as a host runs it: audio[0] and audio[1] are
    the stereo input, audio[2] and audio[3] the output. */
struct Plugin
{
    explicit Plugin (UridMap& mapIn) : map (mapIn)
    {
        // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than mid-run.
        library = dlopen ((kBundle + "libVellarin FX.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto descriptorFn = (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor");
        descriptor = descriptorFn (0);

        const int32_t maxBlock = (int32_t) kBlock;
        // One option, the maximum block length as an Int, followed at 782 by the all-zero entry
        // that ends the list.
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        // Promises the plug-in that no run exceeds the maximum block length given above.
        const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &bounded, nullptr };
        handle = descriptor->instantiate (descriptor, kSampleRate, kBundle.c_str(), features);
        if (handle == nullptr)
            return;

        for (auto& buffer : audio)
            buffer.assign (kBlock, 0.0f);
        // Ports 0 to 3 are audio and 4 to 8 are fixed by index; the parameter ports follow by the
        // indices read from dsp.ttl.
        for (uint32_t i = 0; i < 4; ++i)
            descriptor->connect_port (handle, i, audio[i].data());
        // The input sequence's size is only its body header, so it carries no events.
        sequenceIn.atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        descriptor->connect_port (handle, 4, &sequenceIn);
        descriptor->connect_port (handle, 5, sequenceOut.data());
        descriptor->connect_port (handle, 6, &latency);
        descriptor->connect_port (handle, 7, &freeWheeling);
        descriptor->connect_port (handle, 8, &enabled);
        // After the connections below, ports must not be resized or reallocated: the plug-in keeps
        // a pointer to each value.
        ports = parameterPorts();
        for (auto& port : ports)
            descriptor->connect_port (handle, port.index, &port.value);
        descriptor->activate (handle);
    }

    ~Plugin()
    {
        if (handle != nullptr)
        {
            // Deactivated before cleanup, mirroring activate after instantiate.
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
    }

    // Not copyable, because the plug-in holds pointers into this object's buffers.
    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    void run()
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (sequenceOut.data());
        // Before each run the output sequence's size is reset to its full capacity, which tells
        // the plug-in how much it may write.
        out->atom = { (uint32_t) (sequenceOut.size() - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };
        descriptor->run (handle, kBlock);
    }

    ControlPort& port (const std::string& symbol)
    {
        for (auto& p : ports)
            if (p.symbol == symbol)
                return p;
        // An unknown symbol throws, which fails the calling test.
        throw std::runtime_error ("no port " + symbol);
    }

    const LV2_State_Interface* state() const
    {
        // A plug-in without the state extension returns null here.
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

    // A second store under the same key overwrites the first; the flags argument is ignored.
    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        static_cast<StoredState*> (h)->values[key] = { type, std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    }

    // The returned pointer points into the map's string, so it stays valid only until values
    // changes. A missing key returns null and leaves the out-parameters untouched.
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
} // namespace Lv2TestHost
