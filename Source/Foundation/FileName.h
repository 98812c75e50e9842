#pragma once
// The rule every file opener of the show applies to a name before it looks:
// below the packs and the file layer, so both can use it.

// A show name that stays inside the directory it is looked up in: no ".."
// component, no leading separator, no drive.
bool        IsContainedName(const char* name);
