#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <string>

namespace capturo::test {

// Keys and the pointer through the XTEST extension on a connection of its own, as a user's
// hands would reach the server. Every call returns once the server has taken the events, so
// whatever they cause comes after the call in the server's order.
class FakeInput
{
public:
    FakeInput();
    ~FakeInput();
    FakeInput(const FakeInput &) = delete;
    FakeInput &operator=(const FakeInput &) = delete;

    // Empty when input can be faked; otherwise what is missing (an X server, XTEST).
    [[nodiscard]] const std::string &problem() const { return m_problem; }

    // A press and release of the first key that produces the keysym; false when none does.
    bool key(std::uint32_t keysym);
    void movePointer(int x, int y);
    void button(bool press, int button = 1);

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y);
    // Answered only after the server has handled every request sent before it.
    void roundTrip();

    xcb_connection_t *m_connection = nullptr;
    xcb_key_symbols_t *m_symbols = nullptr;
    std::uint32_t m_root = 0;
    std::string m_problem;
};

} // namespace capturo::test
