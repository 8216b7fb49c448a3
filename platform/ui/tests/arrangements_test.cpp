// The main form and a form's named arrangements.
#include "toolkit_fixture.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/list_box.h"
#include "ui/window_moves.h"

namespace toolkit_test {
namespace {

TEST(MainForm, IsTheFirstFormBuiltThatIsStillThere) {
  platform::UseScreen("headless");
  EXPECT_FALSE(ui::HasMainForm());
  auto first = ui::Form::Build(SmallForm(), nullptr);
  // Already the main form while its created event runs.
  ui::Form* seenInCreated = nullptr;
  auto second = ui::Form::Build(SmallForm(), [&](ui::Form&) { seenInCreated = &ui::MainForm(); });
  EXPECT_EQ(seenInCreated, first.get());
  ASSERT_TRUE(ui::HasMainForm());
  EXPECT_EQ(&ui::MainForm(), first.get());
  first.reset();
  EXPECT_FALSE(ui::HasMainForm());  // a later form does not take its place
  second.reset();
  auto third = ui::Form::Build(SmallForm(), nullptr);
  ASSERT_TRUE(ui::HasMainForm());
  EXPECT_EQ(&ui::MainForm(), third.get());
}

TEST(Arrangement, MovesTheFormAndItsControlsByName) {
  platform::UseScreen("headless");
  ui::FormSpec spec = SmallForm();
  spec.arrangements = {
      {"small", {{"", ui::Dimension::Width, 200}, {"", ui::Dimension::Height, 120}, {"按钮", ui::Dimension::Left, 5},
                 {"按钮", ui::Dimension::Top, 90}, {"无此控件", ui::Dimension::Left, 1}}},
      {"wide", {{"", ui::Dimension::Width, 280}, {"列表", ui::Dimension::Width, 150}}},
  };
  auto form = ui::Form::Build(spec, nullptr);
  ui::Control& button = *form->Find("按钮");
  ui::Control& list = *form->Find("列表");
  // A name the form lacks moves nothing, nor does an unknown arrangement.
  EXPECT_EQ(form->ArrangementMoves("small").size(), 4u);
  EXPECT_TRUE(form->ArrangementMoves("none").empty());
  form->Arrange("none");
  EXPECT_EQ(form->Width(), 300);

  form->Arrange("small");
  EXPECT_EQ(form->Width(), 200);
  EXPECT_EQ(form->Height(), 120);
  EXPECT_EQ(form->Left(), kFormLeft);  // what a row does not name stays
  EXPECT_EQ(button.Left(), 5);
  EXPECT_EQ(button.Top(), 90);
  EXPECT_EQ(button.Width(), 80);
  form->Arrange("wide");
  EXPECT_EQ(form->Width(), 280);
  EXPECT_EQ(form->Height(), 120);
  EXPECT_EQ(list.Width(), 150);

  // Moves taken before the form goes fail quietly afterwards.
  std::vector<ui::WindowMove> moves = form->ArrangementMoves("small");
  HWND window = form->Handle();
  form.reset();
  RECT place;
  EXPECT_FALSE(ui::WindowPlace(window, false, place));
  ui::ApplyWindowMoves(moves);
}

// A control is found by a checked name: the right name and kind give the control; a
// name the form lacks, or a control of another kind, stops the program and says which
// name it was, never handing out a null or mistyped control.
TEST(ControlLookup, ChecksTheNameAndTheKind) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::UseScreen("headless");
  auto form = ui::Form::Build(SmallForm(), nullptr);
  EXPECT_EQ(&form->Get<ui::ListBox>("列表"), form->Find("列表"));
  EXPECT_EQ(&form->Get<ui::Control>("按钮"), form->Find("按钮"));
  EXPECT_DEATH(form->Get<ui::Control>("start-button"), "no control named \"start-button\"");
  EXPECT_DEATH(form->Get<ui::ListBox>("按钮"), "a control of another kind under the name \"\\S+\" \\(wanted as");
}

}  // namespace
}  // namespace toolkit_test
