#pragma once
// The HTML cleaning step after an export, done in process for the pages the
// HTML exporter writes.
//
// Such a page has a fixed frame (head, title, a second body element) around
// a body of font elements, B/I/U/S elements, escaped text and line breaks.
// For exactly that shape the cleaner below writes the bytes the external
// cleaner (HTML Tidy 5.6 with the shipped tdy_config.txt) would write, in one
// streaming pass. Any page it does not recognise in every byte (an earlier
// run's cleaned page, a page edited by hand, a title or font name it has no
// rule for, invalid UTF-8) is left untouched and handed to the external
// cleaner as before, and so is every page when the data folder's
// tdy_config.txt is not the shipped one or the cleaner is missing.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/html_cleaner.h"

namespace lumetra::app {

// The configuration whose results the in-process cleaner reproduces, byte
// for byte as data/tdy_config.txt ships it.
std::string_view KnownCleanerConfig();

// True when `dataFolder`'s tdy_config.txt holds exactly KnownCleanerConfig().
bool CleanerConfigIsKnown(const std::string& dataFolder);

// What the external cleaner makes of `page` when it is an exported page;
// nullopt for any other page.
std::optional<std::string> CleanExportedPage(std::string_view page);

// Cleans the page file at `path` in place (a link's target is rewritten) when
// it is an exported page, reading it `chunk` bytes at a time (tests make
// that small so that every construct meets a chunk's end). False, with the
// file untouched, when it is not one or cannot be rewritten; then
// `writeError`, when given, holds the system's reason if the page was an
// exported one whose cleaned form could not be written.
inline constexpr size_t kPageChunk = size_t{1} << 20;
bool CleanExportedPageFile(const std::string& path, size_t chunk = kPageChunk,
                           std::string* writeError = nullptr);

// The cleaning step over `pages`: when the data folder holds the cleaner and
// the shipped configuration, the exported pages are cleaned in process and
// the rest go to the external cleaner in one run (RunCleaner); otherwise all
// of them do (and without a cleaner, stay as they are). The outcome means what
// RunCleaner's means: with no external run it is a started cleaner whose
// report was seen, exit status 1 (the external cleaner always warns about an
// exported page) and a report naming the pages cleaned; with one, its
// started/seen flags and status (at least 1), and both reports.
// `workFiles` says where the external cleaner's report goes (see
// RunExternalCleaner); only WorkFiles::DataFolder touches the data folder's
// err.txt.
CleanerOutcome CleanPages(const std::vector<std::string>& pages, const std::string& dataFolder,
                          WorkFiles workFiles = WorkFiles::DataFolder,
                          const std::function<void()>& pump = {});

}  // namespace lumetra::app
