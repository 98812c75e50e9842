#pragma once
// A temporary working directory that the file layer searches as "." and
// nothing else: no packs, no program resources. Restored afterwards.
#include "Support/TempDir.h"

#include <functional>
#include <string>

class CShowDir : public CTempDir {
public:
                CShowDir();
                ~CShowDir();
};

// The text of the Error the action raises; "" when it raises none.
std::string ErrorText(const std::function<void()>& action);
