#pragma once
// Helpers of the .wk1 and .wb1 writer tests: the record list of a flat
// worksheet file, a coloured source document laid out through the real
// rich-text renderer, and ssconvert as the independent reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document_engine.h"
#include "engine/rich_render.h"
#include "export/memo.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "platform/richedit/document.h"
#include "support/files.h"
#include "support/quiet_engine.h"
#include "support/temp_dir.h"
#include "support/tools.h"
#include "syntax/parser.h"

namespace lumetra::sheet::testing {

using lumetra::testing::ReadFile;
using lumetra::testing::TempDir;

inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (const int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

struct Record {
    std::uint16_t number = 0;
    std::string body;
};

// The records of a flat worksheet file; a record cut short fails the test.
inline std::vector<Record> ParseRecords(const std::string& file) {
    std::vector<Record> records;
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(file[at]) |
                                          (static_cast<unsigned char>(file[at + 1]) << 8));
    };
    std::size_t at = 0;
    while (at + 4 <= file.size()) {
        const std::uint16_t number = u16(at);
        const std::uint16_t length = u16(at + 2);
        if (at + 4 + length > file.size()) {
            ADD_FAILURE() << "record " << number << " at " << at << " is cut short";
            break;
        }
        records.push_back({number, file.substr(at + 4, length)});
        at += 4 + length;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last record";
    return records;
}

inline std::uint16_t U16At(const std::string& body, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(body.at(at)) |
                                      (static_cast<unsigned char>(body.at(at + 1)) << 8));
}

using lumetra::testing::MakeQuiet;

// The whole file of a one-page document that `draw` makes, written to a
// memory stream.
inline std::string OnePage(engine::TgtCustomDocumentEngine& e, const std::function<void()>& draw) {
    MakeQuiet(e);
    engine::MemorySink sink;
    lumetra::testing::WriteIntoMemory(e, sink);
    e.BeginDoc();
    draw();
    e.EndDoc();
    return {sink.Data().begin(), sink.Data().end()};
}

// The source lines coloured with the C++ scheme, exported to RTF and laid
// out on the application's pages of the engine (which must be idle).
// Returns the number of pages.
inline int RenderColouredSource(engine::TgtCustomDocumentEngine& e,
                                const std::vector<std::string>& lines, const std::string& folder) {
    const std::string source = folder + "/source.cc";
    {
        std::ofstream out(source, std::ios::binary);
        for (const std::string& line : lines) out << line << "\n";
    }
    syntax::TSyntaxParser parser;
    syntax::LoadSchemeFile(parser, LUMETRA_SOURCE_DIR "/data/cpp.sch");
    exporting::TDCMemo memo;
    memo.SetSyntaxParser(&parser);
    memo.LoadFromFile(source);
    exporting::StringOutputStream rtf;
    exporting::TDCRTFExporter exporter(rtf);
    memo.ExportWalk(exporter);
    richedit::Document doc;
    doc.LoadFromBytes(rtf.Data());

    e.BeginDoc();
    engine::RenderRichEdit(e, doc, 0, 25, 25, 750, 800, -1, platform::clWhite);
    const int pages = e.PageCount();
    e.EndDoc();
    return pages;
}

// One CSV line into its fields (RFC 4180 quoting).
inline std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The sheet as ssconvert reads it: one entry per row, its fields joined
// (cells of one source line sit side by side), UTF-8.
inline std::vector<std::string> SsconvertRows(const std::string& path, const std::string& csv) {
    const auto run = lumetra::testing::RunTool("ssconvert '" + path + "' '" + csv + "'");
    EXPECT_EQ(run.status, 0) << run.text;
    std::istringstream in(ReadFile(csv));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        std::string joined;
        for (const std::string& f : CsvFields(line)) joined += f;
        rows.push_back(joined);
    }
    return rows;
}

inline std::string WithoutBlanks(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c != ' ' && c != '\t') out += c;
    }
    return out;
}

// Source lines for the end-to-end tests: code and comments, with the given
// text on every tenth line, enough for three pages.
inline std::vector<std::string> SampleSource(const std::string& special) {
    std::vector<std::string> lines;
    for (int i = 0; i < 130; ++i) {
        const std::string n = std::to_string(i);
        if (i % 10 == 5) {
            lines.push_back("    text = \"" + special + " " + n + "\"; // note " + n);
        } else if (i % 7 == 0) {
            lines.push_back("int value" + n + " = " + n + " * 2;");
        } else if (i % 7 == 3) {
            lines.push_back("");
        } else {
            lines.push_back("    if (count > " + n + ") { return Call(" + n + ", \"x\"); }");
        }
    }
    return lines;
}

}  // namespace lumetra::sheet::testing
