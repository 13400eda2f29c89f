// The bitmap and the extended label on screen: the key colour shows the parent's background, the
// sizing and placing rules, the blink and hover timers, the colours painted, and the link's click.
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "platform/tests/WaitUntil.h"
#include "productcommon/controls/StaticEx.h"
#include "productcommon/controls/StaticTransparentBitmap.h"

#include "ControlsGuiTest.h"

namespace {

using RecordingStaticEx = Recording<CStaticEx>;

// The pixel as the X server shows it.
wxColour ScreenPixel(const wxPoint& at) {
  // Reads the root window over a connection of its own, at screen coordinates, so the result is
  // what was really drawn and not what the toolkit believes. The fixture has set DISPLAY, which a
  // null name refers to. Drawing must have reached the server before this is called.
  Display* display = XOpenDisplay(nullptr);
  XImage* image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  XCloseDisplay(display);
  // Assumes a display with 8 bits per colour and red in the highest byte: 0xC80000 gives (200, 0,
  // 0).
  return wxColour((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

}  // namespace

using StaticControlsGuiTest = ControlsGuiTest;

TEST_F(StaticControlsGuiTest, BitmapKeyColourShowsTheBackgroundAndTheControlSizesToIt) {
  m_frame->SetBackgroundColour(wxColour(10, 120, 10));
  m_frame->SetClientSize(200, 100);
  auto* picture = new CStaticTransparentBitmap(m_frame, 1018, wxPoint(7, 30));
  int width = 0, height = 0;
  EXPECT_FALSE(picture->GetBitmapSize(width, height));
  picture->SizeToBitmap();
  EXPECT_EQ(picture->GetSize(), wxSize(10, 10)) << "without bitmap";
  EXPECT_FALSE(picture->LoadBitmap(9999, RGB(25, 255, 255)));

  // Set before loading because the flag takes effect at the next sizing, which LoadBitmap brings
  // about.
  EXPECT_FALSE(picture->SetCentered(TRUE));
  ASSERT_TRUE(picture->LoadBitmap(1018, RGB(25, 255, 255)));
  ASSERT_TRUE(picture->GetBitmapSize(width, height));
  EXPECT_EQ(wxSize(width, height), wxSize(8, 4));
  // The client area is 200 wide and the bitmap 8, so the left edge is 200 / 2 - 8 / 2 = 96.
  EXPECT_EQ(picture->GetRect(), wxRect(100 - 4, 30, 8, 4)) << "centred, the top kept";
  EXPECT_TRUE(picture->SetCentered(FALSE));

  // Clearing the flag does not move the control, so it is placed by hand.
  picture->SetSize(20, 30, 8, 4);
  // The paint has to be finished before pixels are read from the screen.
  window_test::Settle(*m_frame);
  wxPoint origin = picture->GetScreenPosition();
  EXPECT_EQ(ScreenPixel(origin + wxPoint(1, 1)), m_frame->GetBackgroundColour()) << "the key colour";
  EXPECT_EQ(ScreenPixel(origin + wxPoint(6, 1)), wxColour(200, 0, 0));
  EXPECT_TRUE(window_test::SaveScreenshot(*m_frame, "controls_transparent_bitmap"));
}

// Text and background share one timer: the first flag set starts it and it runs until both are
// off. An id of -1 means that no timer runs.
TEST_F(StaticControlsGuiTest, BlinkKeepsOneTimerForBothFlags) {
  auto* label = new CStaticEx(m_frame, 1, "Alert");
  EXPECT_EQ(label->GetBlinkTimerId(), -1);
  EXPECT_FALSE(label->SetBlinkText(TRUE));
  EXPECT_EQ(label->GetBlinkTimerId(), STATICEX_BLINK_TIMER);
  label->SetBlinkBackground(TRUE);
  EXPECT_EQ(label->GetBlinkTimerId(), STATICEX_BLINK_TIMER);
  EXPECT_TRUE(label->SetBlinkText(FALSE));
  EXPECT_EQ(label->GetBlinkTimerId(), STATICEX_BLINK_TIMER) << "the background still blinks";
  label->SetBlinkBackground(FALSE);
  EXPECT_EQ(label->GetBlinkTimerId(), -1);
}

TEST_F(StaticControlsGuiTest, ColoursPaintedFollowBlinkAndLink) {
  auto* label = new CStaticEx(m_frame, 1, "Alert", wxPoint(5, 5), wxSize(120, 24));
  label->SetTextColor(RGB(0, 0, 0));
  label->SetBlinkTextColor(RGB(255, 0, 0));
  label->SetHoverColor(RGB(0, 0, 255));
  label->SetBackgroundColor(RGB(255, 255, 255));
  // The default comes from the getter, so the test can check that the setter returns the previous
  // colour without fixing its value.
  COLORREF windowText = label->GetBlinkBackgroundColor();
  EXPECT_EQ(label->SetBlinkBackgroundColor(RGB(0, 128, 0)), windowText);
  label->SetBlinkText(TRUE);
  label->SetBlinkBackground(TRUE);
  // The phase at this point is not known, so the test waits for a change from whatever colour is
  // current.
  COLORREF first = label->GetCurrentTextColor();
  WaitUntil([&] {
    // Timer events are delivered by the event loop, so without this the phase would never flip.
    wxTheApp->Yield(true);
    return label->GetCurrentTextColor() != first;
  });
  ASSERT_NE(label->GetCurrentTextColor(), first) << "the blink timer flips the phase";
  // Text and background must be in the same phase. No events are served between the two reads, so
  // the timer cannot flip it in between.
  bool blinkPhase = label->GetCurrentTextColor() == RGB(255, 0, 0);
  EXPECT_EQ(label->GetCurrentBackgroundColor(), blinkPhase ? RGB(0, 128, 0) : RGB(255, 255, 255));
  // With blinking stopped, the link's state alone decides the text colour below.
  label->SetBlinkText(FALSE);
  label->SetBlinkBackground(FALSE);

  label->SetURL("https://example.invalid/");
  EXPECT_EQ(label->GetHoverTimerId(), STATICEX_HOVER_TIMER);
  EXPECT_EQ(label->GetCurrentTextColor(), RGB(0, 0, 0)) << "a link not hovered";
  // The point is in the frame's coordinates and lies within the label, which starts at (5, 5) and
  // is 120 x 24.
  m_frame->WarpPointer(10, 10);
  WaitUntil([&] {
    wxTheApp->Yield(true);
    return label->GetCurrentTextColor() == RGB(0, 0, 255);
  });
  EXPECT_EQ(label->GetCurrentTextColor(), RGB(0, 0, 255)) << "hovered";
  EXPECT_TRUE(window_test::SaveScreenshot(*m_frame, "controls_static_ex"));
  label->SetURL("");
  EXPECT_EQ(label->GetHoverTimerId(), -1);
}

TEST_F(StaticControlsGuiTest, FontSettersGiveThePreviousState) {
  auto* label = new CStaticEx(m_frame, 1, "Text");
  EXPECT_FALSE(label->SetBold(TRUE));
  EXPECT_TRUE(label->SetBold(FALSE));
  EXPECT_FALSE(label->SetItalic(TRUE));
  // The second TRUE shows that the result is the state before the call, not whether something
  // changed.
  EXPECT_TRUE(label->SetItalic(TRUE));
  EXPECT_FALSE(label->SetUnderline(TRUE));
  EXPECT_TRUE(label->GetFont().GetUnderlined());
  EXPECT_TRUE(label->SetFontName("DejaVu Sans"));
  EXPECT_EQ(label->GetFontDescription().faceName, "DejaVu Sans");
  label->SetFontSize(20);
  EXPECT_EQ(label->SetFontSize(12), 20);
}

TEST_F(StaticControlsGuiTest, AutoSizeAndPlacesInTheParent) {
  m_frame->SetClientSize(300, 200);
  auto* label = new CStaticEx(m_frame, 1, "", wxPoint(10, 20), wxSize(40, 16));
  label->SetAutoSize(TRUE);
  label->SetWindowText("A longer label");
  wxClientDC dc(label);
  // The text has to be measured in the label's own font for the extents to agree; the label adds 5
  // to the width and 2 to the height.
  dc.SetFont(label->GetFont());
  wxSize extent = dc.GetTextExtent("A longer label");
  EXPECT_EQ(label->GetSize(), wxSize(extent.GetWidth() + 5, extent.GetHeight() + 2));
  EXPECT_EQ(label->GetPosition(), wxPoint(10, 20)) << "the top-left corner stays";

  // From here a fixed 40 x 16 makes the expected positions easy to work out.
  label->SetAutoSize(FALSE);
  label->SetSize(40, 16);
  struct Case {
    int placement, x, y;
    wxPoint expected;
  };
  // The cases build on each other, so their order matters. Placements 0, 1 and 3 set x from the
  // left, centre and right and add y to the current top; 4 and 5 set y from the top and bottom and
  // add x to the current left; 2 moves nothing. From (10, 20), the first case gives x = 3 and y =
  // 20 + 4 = 24, the second x = 150 - 20 + 2 = 132 and y = 24 - 4 = 20.
  const Case cases[] = {{0, 3, 4, {3, 24}},   {1, 2, -4, {300 / 2 - 20 + 2, 20}}, {3, -1, 0, {300 - 40 - 1, 20}},
                        {4, 5, 7, {264, 7}},   {5, -4, -2, {260, 200 - 16 - 2}}, {2, 50, 50, {260, 182}}};
  for (const Case& c : cases) {
    label->MoveInParent(c.placement, c.x, c.y);
    EXPECT_EQ(label->GetPosition(), c.expected) << "placement " << c.placement;
    EXPECT_EQ(label->GetSize(), wxSize(40, 16));
  }
}

TEST_F(StaticControlsGuiTest, ClickOpensTheAddressOrNotifiesTheParent) {
  auto* label = new RecordingStaticEx(m_frame, 7, "link");
  int clicks = 0;
  m_frame->Bind(wxEVT_STATICEX_CLICKED, [&](wxCommandEvent& event) { clicks += event.GetId() == 7; });
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetEventObject(label);
  label->GetEventHandler()->ProcessEvent(up);
  EXPECT_EQ(clicks, 0) << "a plain label does not notify";

  std::string missing = m_root.Path() + "/none.html";
  label->SetURL(missing.c_str());
  label->GetEventHandler()->ProcessEvent(up);
  // The parent is notified even though opening the address fails, and the failure is reported as
  // well.
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(label->shown.size(), 1u);
  EXPECT_EQ(label->shown[0].rfind("Ouverture du lien vers l'adresse '" + missing + "' impossible. (", 0), 0u)
      << label->shown[0];

  label->SetNotifyOnly(TRUE);
  label->GetEventHandler()->ProcessEvent(up);
  EXPECT_EQ(clicks, 2);
  // The count is still 1, from the failed opening before; another attempt on the missing file
  // would have added a second message.
  EXPECT_EQ(label->shown.size(), 1u) << "notify-only opens nothing";
}
