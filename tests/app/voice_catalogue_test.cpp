// The voice catalogue in the window as it starts: the list offers table rows 1 to 47 by position,
// and every selection maps back to a row's identifier; plus the synthesis flow's failure path.
#include "app/voice_catalogue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/qt/main_window.h"
#include "app/synthesis.h"
#include "modal_box_watcher.h"
#include "platform/automation/automation_host.h"
#include "platform/code_pages/codepage.h"
#include "window_system/window_system_qt.h"

// LeakSanitizer reads these suppressions at start-up; the pattern drops leak reports whose stack
// passes through libfontconfig.so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class VoiceCatalogueTest : public ::testing::Test {
 protected:
  // The offscreen platform is set before the application is created, so the suite needs no
  // display. The released pointer is held in a function-local static, so one application serves
  // every test and is never deleted. ole_initialize runs once, after the application exists.
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* application = open_window_system().release();
    ASSERT_NE(application, nullptr);
    platform::ole_initialize();
  }

  // The catalogue is created before the list's window-created handler runs and destroyed after
  // each test, so every test sees a list filled afresh.
  void SetUp() override {
    create_voice_catalogue();
    handle_window_created(window_.controls().voice_list);
  }
  void TearDown() override { destroy_voice_catalogue(); }

  // Reads the list entry at a 0-based position, converted to Text.
  Text item(int position) { return text_from_qstring(window_.voiceList()->itemText(position)); }

  // Built with the fixture, before SetUp, so its controls already exist when the handler is given
  // the list.
  MainWindow window_;
};

// The table is 3335 bytes in the program's code page and 2818 UTF-16 units once converted, so 517
// of its characters take two bytes each. The table contains no white space at all.
TEST(VoiceTableTest, IsTheCompactTableOf48RowsInGbk) {
  const Text table = VOICE_TABLE_JSON;
  EXPECT_EQ(table.size(), 3335u);
  EXPECT_EQ(platform::ansi_to_utf16(table).size(), 2818u);
  EXPECT_EQ(table.find_first_of(" \t\r\n"), Text::npos);
  EXPECT_TRUE(starts_with(
      table, R"([{"name":"标准女声-通用场景-小云","value":"Xiaoyun","type":"aliyun"},)"));
  EXPECT_EQ(text_right(table, 10), R"("aliyun"}])");
}

// The list leaves out the table's first row, so 48 rows give 47 items: item 0 is row 1, and row
// 0's name cannot be found. The second item, row 2, starts selected.
TEST_F(VoiceCatalogueTest, ListOffersRowsOneTo47WithTheSecondSelected) {
  ASSERT_EQ(window_.voiceList()->count(), 47);
  EXPECT_EQ(item(0), "标准男声-通用场景-小刚");
  EXPECT_EQ(item(46), "美语女声-文学场景-Annie-仅支持英语");
  EXPECT_EQ(window_.voiceList()->findText(qstring_from_text("标准女声-通用场景-小云")), -1);
  EXPECT_EQ(read_selection(control_handle(window_.voiceList())), 1);
  EXPECT_EQ(text_from_qstring(window_.voiceList()->currentText()), "温柔女声-通用场景-若兮");
}

// Selection n maps to row n + 1. For example, -1 (nothing selected) gives row 0 and 46 gives row
// 47, the last.
TEST_F(VoiceCatalogueTest, SelectionMapsToTheRowAfterIt) {
  const struct {
    int selection;
    const char* voice;
  } cases[] = {{-1, "Xiaoyun"}, {0, "Xiaogang"}, {1, "Ruoxi"}, {37, "Shanshan"}, {46, "Annie"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    EXPECT_EQ(voice_for_selection(c.selection), c.voice);
  }
}

// Every row by its name and identifier, in order: the text itself, the list built from it and the
// identifier each selection sends.
TEST_F(VoiceCatalogueTest, EveryRowOfTheTableByNameAndIdentifier) {
  // All 48 rows in table order; index 0 is the row that the list leaves out.
  const std::pair<const char*, const char*> rows[48] = {
      {"标准女声-通用场景-小云", "Xiaoyun"},
      {"标准男声-通用场景-小刚", "Xiaogang"},
      {"温柔女声-通用场景-若兮", "Ruoxi"},
      {"温柔女声-通用场景-思琪", "Siqi"},
      {"标准女声-通用场景-思佳", "Sijia"},
      {"标准男声-通用场景-思诚", "Sicheng"},
      {"温柔女声-通用场景-艾琪", "Aiqi"},
      {"标准女声-通用场景-艾佳", "Aijia"},
      {"标准男声-通用场景-艾诚", "Aicheng"},
      {"标准男声-通用场景-艾达", "Aida"},
      {"标准女声-通用场景-宁儿", "Ninger"},
      {"标准女声-通用场景-瑞琳", "Ruilin"},
      {"温柔女声-客服场景-思悦", "Siyue"},
      {"严厉女声-客服场景-艾雅", "Aiya"},
      {"亲和女声-客服场景-艾夏", "Aixia"},
      {"甜美女声-客服场景-艾美", "Aimei"},
      {"自然女声-客服场景-艾雨", "Aiyu"},
      {"温柔女声-客服场景-艾悦", "Aiyue"},
      {"严厉女声-客服场景-艾婧", "Aijing"},
      {"甜美女声-客服场景-小美", "Xiaomei"},
      {"浙普女声-客服场景-艾娜", "Aina"},
      {"浙普女声-客服场景-伊娜", "Yina"},
      {"严厉女声-客服场景-思婧", "Sijing"},
      {"儿童音-童声场景-思彤", "Sitong"},
      {"萝莉女声-童声场景-小北", "Xiaobei"},
      {"儿童音-童声场景-艾彤", "Aitong"},
      {"萝莉女声-童声场景-艾薇", "Aiwei"},
      {"萝莉女声-童声场景-艾宝", "Aibao"},
      {"英音男声-英文场景-Harry-仅支持英语", "Harry"},
      {"美音女声-英文场景-Abby-仅支持英语", "Abby"},
      {"美音男声-英文场景-Andy-仅支持英语", "Andy"},
      {"英音男声-英文场景-Eric-仅支持英语", "Eric"},
      {"英音女声-英文场景-Emily-仅支持英语", "Emily"},
      {"英音女声-英文场景-Luna-仅支持英语", "Luna"},
      {"英音男声-英文场景-Luca-仅支持英语", "Luca"},
      {"英音女声-英文场景-Wendy-仅支持英语", "Wendy"},
      {"英音男声-英文场景-William-仅支持英语", "William"},
      {"英音女声-英文场景-Olivia-仅支持英语", "Olivia"},
      {"粤语女声-方言场景-姗姗", "Shanshan"},
      {"四川话女声-方言场景-小玥", "Xiaoyue"},
      {"英中双语女声-英文场景-Lydia", "Lydia"},
      {"自然男声-客服场景-艾硕", "Aishuo"},
      {"台湾话女声-方言场景-青青", "Qingqing"},
      {"东北话女声-方言场景-翠姐", "Cuijie"},
      {"湖南重口音男声-方言场景-小泽", "Xiaoze"},
      {"日语女声-文学场景-智香", "Tomoka"},
      {"日语男声-文学场景-智也", "Tomoya"},
      {"美语女声-文学场景-Annie-仅支持英语", "Annie"},
  };
  // The first element skips the comma because rebuilt is then only "[". Joining the rows with no
  // spaces and comparing the result ties this array to the table's exact text.
  Text rebuilt = "[";
  for (const auto& [name, value] : rows) {
    if (rebuilt.size() > 1) rebuilt += ",";
    rebuilt +=
        concat_text({R"({"name":")", name, R"(","value":")", value, R"(","type":"aliyun"})"});
  }
  rebuilt += "]";
  EXPECT_EQ(Text(VOICE_TABLE_JSON), rebuilt);

  // Position p must show row p + 1's name and send row p + 1's identifier.
  ASSERT_EQ(window_.voiceList()->count(), 47);
  EXPECT_EQ(voice_for_selection(-1), rows[0].second);
  for (int position = 0; position < 47; ++position) {
    SCOPED_TRACE(position);
    EXPECT_EQ(item(position), rows[position + 1].first);
    EXPECT_EQ(voice_for_selection(position), rows[position + 1].second);
  }
}

TEST_F(VoiceCatalogueTest, UnreachableServiceShowsAnEmptyBoxAfterARunBesideTheWindow) {
  // The address box is given an earlier value so the test can show that the failed run leaves it
  // unchanged.
  write_control_text(control_handle(window_.addressBox()), "https://host/earlier.mp3");
  ModalBoxWatcher watcher;
  QPushButton& button = *window_.synthesizeButton();
  button.click();
  // The click returned with the exchange still under way: "合成" is disabled, so a second click
  // starts nothing, and the pointer is busy over the window and its controls.
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(window_.cursor().shape(), Qt::BusyCursor);
  EXPECT_EQ(window_.textBox()->viewport()->cursor().shape(), Qt::BusyCursor);
  // This click lands on a disabled button, so it starts nothing, and no box has appeared yet.
  button.click();
  EXPECT_TRUE(watcher.boxes().empty());

  // Events are processed for up to 30 seconds, 10 ms at a time, until the watcher has closed a
  // box. The exchange finishes only through the event loop, so waiting without processing events
  // would never see it end.
  const QDeadlineTimer deadline(30000);
  while (watcher.boxes().empty() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Once the box is gone, the button is enabled again and each cursor is back to its own shape.
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(window_.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(window_.textBox()->viewport()->cursor().shape(), Qt::IBeamCursor);
  // Exactly one box is expected, which shows that the second click added none.
  ASSERT_EQ(watcher.boxes().size(), 1u);
  EXPECT_EQ(watcher.boxes()[0].title, "信息：");
  EXPECT_EQ(watcher.boxes()[0].text, "");
  EXPECT_EQ(read_control_text(control_handle(window_.addressBox())), "https://host/earlier.mp3");
}

}  // namespace
