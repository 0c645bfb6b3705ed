#pragma once
// Keyboard focus shown on every control. The platform style marks focus on
// buttons, fields and lists but not on scroll bars, and scroll bars are most
// of the window's controls: a style over the application's own draws a
// frame in the highlight colour around a bar that has the keyboard focus.
// In a dark theme the style's own marks (a shade of the highlight) hardly
// show, so buttons, lists and sliders get the same frame, and pressed and
// checked states the highlight lightened until it stands out.
// Like the other focus marks it shows once the keyboard has been used to
// move about the window.
namespace mx {

// Puts the style over the application's style (once; later calls keep it).
void installFocusFrames();

} // namespace mx
