#pragma once
// The root of the window-side classes.
class CGuiObject {
public:
    virtual         ~CGuiObject() = default;
};
