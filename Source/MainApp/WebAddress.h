#pragma once
// The group's web address, opened by the web links of both set-up screens.
#include <string>

// The registry key below "Software\Kelda Group" that holds the set-up choices.
inline constexpr const char* SETUP_KEY_NAME = "Zinnia by Kelda Group";

// The set-up key's value "WebAddress"; "about:blank" when it is not set.
std::string GetWebAddress();
