// A one-line text field over the game window.
#pragma once

#include <functional>
#include <string>

namespace tavmere
{

class ITextField
{
public:
    virtual ~ITextField() = default;
    // The field's rectangle in the main window's client pixels and its initial text (kept when empty); the first
    // call makes the field, later calls move and resize it. 0 on success, 1 when the field cannot be made.
    virtual int Create(int x, int y, int width, int height, const std::string &text) = 0;
    virtual int GetX() const = 0;
    virtual int GetY() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The text in the game's character set; "" before the field is made.
    virtual std::string GetText() = 0;
    // Called with the text after every change the player makes and at Return.
    virtual void SetOnChange(const std::function<void(const std::string &)> &onChange) = 0;
    // Called at Return once the field has existed for more than a second.
    virtual void SetOnDecide(const std::function<void()> &onDecide) = 0;
};

} // namespace tavmere
