#include "support/FakeInput.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace capturo::test {

FakeInput::FakeInput()
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        m_problem = "no X server to send input to (DISPLAY is not usable)";
        return;
    }
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_connection, &xcb_test_id);
    if (!xtest || !xtest->present) {
        m_problem = "the X server lacks the XTEST extension";
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
}

FakeInput::~FakeInput()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

bool FakeInput::key(std::uint32_t keysym)
{
    if (!m_problem.empty())
        return false;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    if (!codes || !codes[0]) {
        std::free(codes);
        return false;
    }
    fake(XCB_KEY_PRESS, codes[0], 0, 0);
    fake(XCB_KEY_RELEASE, codes[0], 0, 0);
    std::free(codes);
    roundTrip();
    return true;
}

void FakeInput::movePointer(int x, int y)
{
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    roundTrip();
}

void FakeInput::button(bool press, int button)
{
    fake(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(button), 0, 0);
    roundTrip();
}

void FakeInput::fake(std::uint8_t type, std::uint8_t detail, int x, int y)
{
    if (m_problem.empty())
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, m_root, std::int16_t(x),
                            std::int16_t(y), XCB_NONE);
}

void FakeInput::roundTrip()
{
    if (m_problem.empty())
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

} // namespace capturo::test
