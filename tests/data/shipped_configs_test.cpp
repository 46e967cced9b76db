// The shipped indent configurations (data/config/cpp/): every one is listed,
// reads without a problem in the configuration editor, offers options of
// all three editor types with descriptions and examples, and gives the
// formatter only options it takes.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/indent/formatter_config.h"
#include "app/indent/indent_config.h"
#include "formatter/formatter.h"
#include "formatter/options.h"
#include "platform/ini_file.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// kData is the data directory of the source tree, so these tests read the configurations exactly
// as they ship; LUMETRA_SOURCE_DIR has to be defined by the build for this file to compile.
const std::string kData = std::string(LUMETRA_SOURCE_DIR) + "/data/";

// IniNames is the reference list every test compares against: the stem of each .ini file in
// config/cpp, for example "standard" for standard.ini. Files with any other extension are ignored,
// and the set makes the result independent of directory order.
std::set<std::string> IniNames() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(kData + "config/cpp")) {
        if (e.path().extension() == ".ini") names.insert(e.path().stem().string());
    }
    return names;
}

TEST(ShippedConfigurations, TheListNamesEveryFileAndTheDefaultComesFirst) {
    const app::ConfigurationStore store(kData);
    const std::vector<std::string> list = store.ReadList();
    // The set comparison catches names missing from or extra to the list, while the size check
    // below catches a name listed twice, which the set would silently merge.
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()), IniNames());
    EXPECT_EQ(list.size(), IniNames().size());
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "standard");
    EXPECT_EQ(store.DefaultName(), "standard");
}

TEST(ShippedConfigurations, ReadInTheEditorWithoutProblems) {
    const app::ConfigurationStore store(kData);
    for (const std::string& name : IniNames()) {
        SCOPED_TRACE(name);
        // A fresh editor for each file keeps problems or options from one configuration out of the
        // next one's checks.
        app::ConfigurationEditor editor(store);
        editor.LoadConfiguration(name);
        EXPECT_EQ(editor.Name(), name);
        // The streamed front() runs only when the expectation fails, that is only when Problems()
        // has at least one entry.
        EXPECT_TRUE(editor.Problems().empty()) << editor.Problems().front();
        EXPECT_GE(editor.Categories().size(), 6u);
        std::set<app::OptionEditor> kinds;
        for (const app::OptionRow& row : editor.Options()) {
            EXPECT_GE(row.category, 0) << row.section;
            // A caption of more than ten characters is taken as a real description rather than a
            // bare option name.
            EXPECT_GT(row.caption.size(), 10u) << row.section;
            EXPECT_FALSE(row.keepStored) << row.section;
            kinds.insert(row.editor);
            const auto example = app::CodeExample(store, row.section);
            // ASSERT ends the test here, because the next line dereferences the optional.
            ASSERT_TRUE(example.has_value());
            EXPECT_FALSE(example->empty()) << row.section << " has no code example";
        }
        // Each configuration must use all three editor kinds among its options.
        EXPECT_EQ(kinds.size(), 3u);
    }
}

TEST(ShippedConfigurations, GiveTheFormatterOnlyOptionsItTakes) {
    for (const std::string& name : IniNames()) {
        SCOPED_TRACE(name);
        const std::string cfg =
            app::BuildFormatterConfig(platform::IniFile(kData + "config/cpp/" + name + ".ini"));
        formatter::FormatterJob job;
        formatter::ParseOptionFile(cfg, name + ".cfg", job);
        EXPECT_TRUE(job.messages.empty());
        EXPECT_GT(job.options.size(), 40u);
        std::vector<std::string> messages;
        // Building the formatter from the parsed options reports options it refuses into messages,
        // which must stay empty.
        const formatter::CodeFormatter style(job.options, messages);
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

}  // namespace
}  // namespace lumetra
