// Text input through the input method, drawn into a text layer of the game.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tavmere
{

class CTextLayer;

class IIme
{
public:
    virtual ~IIme() = default;
    // Starts input into the layer with an initial text (the two numbers are not used); 0 on success.
    virtual int Start(const std::shared_ptr<CTextLayer> &layer, int x, int y, const std::string &text) = 0;
    // The text decided so far, in the layer's character set.
    virtual std::string GetText() const = 0;
    // Called with the text at every redraw and at Return.
    virtual void SetOnChange(const std::function<void(const std::string &)> &onChange) = 0;
    // Called once at Return, after the change callback.
    virtual void SetOnDecide(const std::function<void()> &onDecide) = 0;
};

} // namespace tavmere
