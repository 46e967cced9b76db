#pragma once
// The commands of the Help menu: where the product's page and its support
// mail live (Options.ini, section "Help", keys "Home Page" and "Support
// Address", so a distribution can point them elsewhere) and the text of
// "&About".

#include <string>

#include "app/user_messages.h"

namespace lumetra::app {

inline constexpr const char* kDefaultHomePage = "https://lumetra.example.org/";
inline constexpr const char* kDefaultSupportAddress = "support@lumetra.example.org";
// The first year of the copyright notice.
inline constexpr int kFirstCopyrightYear = 2024;

// The home page of the data folder's Options.ini, or the default when the
// setting is missing or is not an http(s) address: the address is handed
// to the desktop's opener, which must not be made to run a local file.
std::string HomePageAddress(const std::string& dataFolder);

// "mailto:" and the support address of Options.ini, or of the default when
// the setting is missing or is not a plain mail address (no spaces, "?",
// "&" or line breaks that would add headers or a body to the link).
std::string SupportMailLink(const std::string& dataFolder);

// "&About": "Lumetra v<version>", an empty line, and a notice whose years
// run from the first copyright year to `currentYear`.
UserMessage AboutMessage(const std::string& version, int currentYear);

// The current year of the system's local date.
int CurrentYear();

}  // namespace lumetra::app
