// Qt's own texts follow the display language: a real message box (not a scripted one) shows its
// buttons in Russian, Japanese, Chinese, ... once the display language is set.
#include "gui/GuiThread.h"
#include "gui/MessageBox.h"
#include "gui/Translations.h"
#include "text/Strings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>

#include <gtest/gtest.h>

using namespace azimbra;

namespace {

class ToolkitLanguageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitGui()); }
    void TearDown() override {
        SetThreadLocale(0x0409);
        SyncToolkitLanguage();
    }
};

// The texts of the box's buttons, read while it is open, then No (or OK) pressed.
struct OpenBox {
    QStringList buttons;
    bool seen = false;
};

void ReadAndAnswerNextBox(OpenBox& box, const std::string& screenshot) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &box, screenshot] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown)
            return; // not open yet: look again on the next turn of the event loop
        poll->stop();
        poll->deleteLater();
        box.seen = true;
        for (QAbstractButton* b : shown->buttons())
            box.buttons << b->text().remove('&');
        if (!screenshot.empty())
            shown->grab().save(QString::fromStdString(screenshot), "PNG");
        QAbstractButton* answer = shown->button(QMessageBox::No);
        (answer ? answer : shown->buttons().front())->click();
    });
    poll->start(0);
}

TEST_F(ToolkitLanguageTest, RealMessageBoxButtonsAreInTheDisplayLanguage) {
    struct Case {
        uint32_t lcid;
        QString yes, no;
    };
    const Case cases[] = {
        {0x0409, "Yes", "No"},
        {0x0419, QString::fromUtf8("Да"), QString::fromUtf8("Нет")},
        {0x0407, "Ja", "Nein"},
    };
    const std::string folder = std::string(AZIMBRA_BINARY_DIR) + "/screenshots/gui";
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcid);
        SetThreadLocale(c.lcid);
        OpenBox box;
        ReadAndAnswerNextBox(box, folder + "/message_box_" + std::to_string(c.lcid) + ".png");
        const int answer =
            ShowMessageBox(nullptr, LoadLocalizedString(35094), LoadLocalizedString(35004),
                           MsgIcon::Warning, MsgButtons::YesNo);
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(answer, kAnswerNo);
        EXPECT_TRUE(box.buttons.contains(c.yes)) << box.buttons.join(",").toStdString();
        EXPECT_TRUE(box.buttons.contains(c.no)) << box.buttons.join(",").toStdString();
    }
}

// Every language with a string table finds a translation of Qt's texts, and the English word
// of the OK button is translated in each.
TEST_F(ToolkitLanguageTest, EveryDisplayLanguageFindsItsTranslation) {
    for (uint32_t lcid : {0x0804u, 0x0404u, 0x0407u, 0x0C0Au, 0x040Cu, 0x040Eu, 0x0411u, 0x0416u,
                          0x0816u, 0x0419u}) {
        SCOPED_TRACE(lcid);
        SetThreadLocale(lcid);
        EXPECT_TRUE(SyncToolkitLanguage());
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    }
    SetThreadLocale(0x0409);
    EXPECT_TRUE(SyncToolkitLanguage());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
}

} // namespace
