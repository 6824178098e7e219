#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#include <lv2/port-groups/port-groups.h>

#include <string>

// Reads the built bundle's Turtle with lilv (the library JUCE's LV2 hosting is built on, and the one
// Ardour uses), so the checks see the RDF a host sees rather than the text the build wrote.
namespace
{
class Lv2Manifest : public testing::Test
{
protected:
    void SetUp() override
    {
        world = lilv_world_new();
        const auto bundlePath = juce::File (QUORVANE_LV2_PATH).getFullPathName() + "/";
        auto* bundle = lilv_new_file_uri (world, nullptr, bundlePath.toRawUTF8());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = node (QUORVANE_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        ASSERT_NE (plugin, nullptr) << "no plug-in " << QUORVANE_LV2_URI << " in " << bundlePath;
    }

    void TearDown() override
    {
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }

    const LilvNode* node (const char* uri)
    {
        nodes.add (lilv_new_uri (world, uri));
        return nodes.getLast();
    }

    juce::String groupNameOf (const LilvPort* port)
    {
        auto* group = lilv_port_get (plugin, port, node (LV2_PORT_GROUPS__group));
        if (group == nullptr)
            return {};
        auto* name = lilv_world_get (world, group, node (LV2_CORE__name), nullptr);
        const juce::String result = name != nullptr ? lilv_node_as_string (name) : "";
        lilv_node_free (name);
        lilv_node_free (group);
        return result;
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    juce::Array<LilvNode*> nodes;
};

// Hosts connect a sidechain only to ports with this property; the port group alone is not enough.
TEST_F (Lv2Manifest, MarksExactlyTheSidechainBusPortsAsSidechain)
{
    const auto* audioPort = node (LV2_CORE__AudioPort);
    const auto* inputPort = node (LV2_CORE__InputPort);
    const auto* isSideChain = node (LV2_CORE_PREFIX "isSideChain");

    int marked = 0, unmarked = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const juce::String symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        const bool sidechain = lilv_port_has_property (plugin, port, isSideChain);
        const bool audioInput = lilv_port_is_a (plugin, port, audioPort) && lilv_port_is_a (plugin, port, inputPort);

        if (! audioInput)
        {
            EXPECT_FALSE (sidechain) << symbol;
            continue;
        }

        const auto group = groupNameOf (port);
        EXPECT_TRUE (group == "Main" || group == "Sidechain") << symbol << " in group '" << group << "'";
        EXPECT_EQ (sidechain, group == "Sidechain") << symbol;
        ++(sidechain ? marked : unmarked);
    }

    EXPECT_EQ (marked, 2);
    EXPECT_EQ (unmarked, 2);
}

// The build step runs after every link of the plug-in; on a file it has already marked it must
// change nothing, or the ports would carry the property twice over.
TEST (Lv2ManifestStep, LeavesAnAlreadyMarkedFileAsItIs)
{
    const auto built = juce::File (QUORVANE_LV2_PATH).getChildFile ("dsp.ttl");
    ASSERT_TRUE (built.existsAsFile());

    juce::TemporaryFile copy (".ttl");
    ASSERT_TRUE (built.copyFileTo (copy.getFile()));

    juce::ChildProcess step;
    ASSERT_TRUE (step.start (juce::StringArray { QUORVANE_CMAKE_COMMAND,
                                                 "-DTTL=" + copy.getFile().getFullPathName(),
                                                 "-DBUS_NAME=Sidechain",
                                                 "-P", QUORVANE_LV2_SIDECHAIN_SCRIPT }));
    const auto output = step.readAllProcessOutput();
    ASSERT_EQ (step.getExitCode(), 0u) << output;

    EXPECT_EQ (copy.getFile().loadFileAsString(), built.loadFileAsString());
}
} // namespace
