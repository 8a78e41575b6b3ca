// The compiled-in resources: the style sheet, the images at their sizes, the three
// translations (in the .qm files, on the live windows, and their .ts files as Qt's
// lupdate keeps them) and the font the program asks for.
#include "customevent.h"
#include "gui_test_support.h"
#include "messagebox.h"
#include "realtimedialog.h"
#include "searchdlg.h"
#include "test_root.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One expected translation. Context and source together form the key a catalogue is searched by:
// "IP地址不能为空" with and without "!" are different entries, and "编号" is listed once per context. All
// strings are UTF-8.
struct Text {
    const char *context;
    const char *source;
    const char *zh, *en, *ru;
};

// What each visible text of these windows reads in the three languages.
const Text texts[] = {
    {"messageBox", "确定", "确定", "OK", "OK"},
    {"messageBox", "取消", "取消", "Cancel", "Отмена"},
    {"searchDlg", "搜索设备中，请稍等...", "搜索设备中，请稍等...", "Searching, please wait...", "Поиск, ожидайте..."},
    {"reciveThread", "connfail", "connfail", "connfail", "connfail"},
    {"reciveThread", "connsuc", "connsuc", "connsuc", "connsuc"},
    {"reciveThread", "noconnect", "noconnect", "noconnect", "noconnect"},
    {"customEvent", "Dialog", "Dialog", "Dialog", "Dialog"},
    {"messageBox", "Dialog", "Dialog", "Dialog", "Dialog"},
    {"searchDlg", "Dialog", "Dialog", "Dialog", "Dialog"},
    {"RealtimeDialog", "Dialog", "Dialog", "Dialog", "Dialog"},
    {"RealtimeDialog", "ID:", "ID:", "ID:", "ID:"},
    {"RealtimeDialog", "IP:", "IP:", "IP:", "IP:"},
    {"RealtimeDialog", "设备连接中...", "设备连接中...", "Device connection...", "Подключение..."},
    {"RealtimeDialog", "连接成功", "连接成功", "Connect succeeded!", "Подключено!"},
    {"RealtimeDialog", "连接失败!", "连接失败!", "Connect failed!", "Ошибка связи!"},
    {"RealtimeDialog", "无设备连接!", "无设备连接!", "No device connection!", "Нет подключения!"},
    {"RealtimeDialog", "无此设备!", "无此设备!", "No device!", "Нет устройства!"},
    {"RealtimeDialog", "已是最前设备", "已是最前设备", "FIRST DEVICE", "ПЕРВОЕ"},
    {"RealtimeDialog", "已是最后设备", "已是最后设备", "LAST DEVICE", "ПОСЛЕДНЕЕ"},
    {"RealtimeDialog", "前一设备", "前一设备", "PREVIOUS", "ПРЕДЫДУЩЕЕ"},
    {"RealtimeDialog", "后一设备", "后一设备", "NEXT", "СЛЕДУЮЩЕЕ"},
    {"RealtimeDialog", "ID MIN", "ID MIN", "ID MIN", "ID MIN"},
    {"RealtimeDialog", "ID MAX", "ID MAX", "ID MAX", "ID MAX"},
    {"RealtimeDialog", "摄像机", "摄像机", "CAMERA", "КАМЕРА"},
    {"RealtimeDialog", "设预置位", "设预置位", "SET PRESET", "УСТ. ПРЕСЕТ"},
    {"RealtimeDialog", "调预置位", "调预置位", "CALL PRESET", "ВЫЗ. ПРЕСЕТ"},
    {"RealtimeDialog", "设巡航", "设巡航", "SET PATROL", "УСТ. ТУР"},
    {"RealtimeDialog", "调巡航", "调巡航", "CALL PATROL", "ВЫЗ. ТУР"},
    {"RealtimeDialog", "设扫描", "设扫描", "SET PATTERN", "УСТ. ШАБЛОН"},
    {"RealtimeDialog", "调扫描", "调扫描", "CALL PATTERN", "ВЫЗ. ШАБЛОН"},
    {"RealtimeDialog", "设扫描中", "设扫描中", "SETPATTERN", "ЗАПИСЬ"},
    {"RealtimeDialog", "变倍 +", "变倍 +", "ZOOM +", "ЗУМ +"},
    {"RealtimeDialog", "变倍 -", "变倍 -", "ZOOM -", "ЗУМ -"},
    {"RealtimeDialog", "聚焦 +", "聚焦 +", "FOCUS +", "ФОКУС +"},
    {"RealtimeDialog", "聚焦 -", "聚焦 -", "FOCUS -", "ФОКУС -"},
    {"RealtimeDialog", "光圈 +", "光圈 +", "IRIS +", "ДИАФР. +"},
    {"RealtimeDialog", "光圈 -", "光圈 -", "IRIS -", "ДИАФР. -"},
    {"RealtimeDialog", "自动聚焦", "自动聚焦", "AUTO FOCUS", "АВТОФОКУС"},
    {"RealtimeDialog", "自动光圈", "自动光圈", "AUTO IRIS", "АВТОДИАФР."},
    {"RealtimeDialog", "设守望", "设守望", "SET HOME", "УСТ. ДОМ"},
    {"RealtimeDialog", "调守望", "调守望", "CALL HOME", "ВЫЗ. ДОМ"},
    {"RealtimeDialog", "PT速度", "PT速度", "PT SPEED", "СКОР. PT"},
    {"RealtimeDialog", "ZOOM速度", "ZOOM速度", "ZOOM SPEED", "СКОР. ZOOM"},
    {"RealtimeDialog", "预置点", "预置点", "Preset", "Пресет"},
    {"RealtimeDialog", "速度:", "速度:", "Speed:", "Скор.:"},
    {"RealtimeDialog", "时间:", "时间:", "Time:", "Сек:"},
    {"RealtimeDialog", "7", "7", "7", "7"},
    {"MainDlg", "设备列表", "设备列表", "Device List", "Устройства"},
    {"QObject", "声音", "声音", "sound", "Звук"},
    {"systemSetupDlg", "English", "英语", "English", "Английский"}, // the Chinese file names it in Chinese
    {"systemSetupDlg", "暂不支持!", "暂不支持!", "Not supported yet!", "Пока не поддерживается!"},
    {"netInfoDlg", "IP地址不能为空", "IP地址不能为空!", "ip can't be empty!", "Введите IP-адрес!"}, // "!" added
    {"netInfoDlg", "DNS格式不正确", "DNS格式不正确!", "DNS format is incorrect!", "Неверный DNS!"},
    {"netInfoDlg", "修改成功!", "修改成功!", "Modified Successfully!", "Сохранено!"},
    {"autoSearchDlg", "搜索设备", "自动搜索", "Search", "Поиск"},                    // the Chinese title differs
    {"autoSearchDlg", "用户名不能为空", "用户名不能为空!", "username can't be empty!", "Введите логин!"}, // "!" added
    {"autoSearchDlg", "未找到设备!", "未找到设备!", "No devices found!", "Устройства не найдены!"},
    {"deviceListDlg", "IP地址不能为空!", "IP地址不能为空", "ip can't be empty!", "Введите IP-адрес!"}, // "!" dropped
    {"deviceListDlg", "设备列表>", "设备列表>", "Device>", "Камеры>"},
    {"deviceListDlg", "编号", "编号", "id", "Номер"},
    {"manualAddDlg", "编号", "编号", "id", "Номер"},
    {"manualAddDlg", "编号不能为空!", "编号不能为空!", "id can't be empty!", "Введите номер!"},
    {"manualAddDlg", "编号超出范围!", "编号超出范围!", "Id out of range!", "Номер вне диапазона!"},
    {"manualAddDlg", "手动添加", "手动添加", "Add Manully", "Добавление"},
    {"keyBoard", "Close", "Close", "Close", "закрыть"},
    {"keyBoard", "Enter", "Enter", "Enter", "войти"},
    {"keyBoard", "Dialog", "Dialog", "Dialog", "диалог"},
    {"startUiDlg", "正在初始化...", "正在初始化...", "initializing...", "Загрузка..."},
};

// The index is the language number used throughout these tests: 0 Chinese, 1 English, 2 Russian.
// inLanguage relies on the same order.
const char *const qmFiles[] = {":/language/tr_zh.qm", ":/language/tr_en.qm", ":/language/tr_ru.qm"};

// Any number other than 0 and 1 yields the Russian text, so callers keep to 0, 1 and 2.
const char *inLanguage(const Text &text, int language)
{
    return language == 0 ? text.zh : language == 1 ? text.en : text.ru;
}

// A file that does not open reads as empty, the same as one with no content.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of a .ts file that is not a finished translation, as "context: source
// (type)": "unfinished", or "vanished"/"obsolete" (no longer in the code).
std::vector<std::string> pendingEntries(const QString &path)
{
    QFile file(path);
    // The failure is returned as an entry, so a caller that expects an empty list fails and prints
    // the path.
    if (!file.open(QIODevice::ReadOnly))
        return {path.toStdString() + " does not open"};
    std::vector<std::string> pending;
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        // Only opening tags matter. readElementText then consumes the text up to the matching end
        // tag, so the loop goes on behind it.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The name stands once at the head of each context, so the value is kept for all messages
        // that follow until the next name. In the same way a source comes before its translation,
        // and both are known when the type is looked at.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            QString type = xml.attributes().value(QLatin1String("type")).toString();
            // A finished translation has no type attribute, so only the marked entries are
            // collected.
            if (!type.isEmpty())
                pending.push_back((context + QStringLiteral(": ") + source + QStringLiteral(" (") + type + QLatin1Char(')')).toStdString());
        }
    }
    // atEnd() is also true after a parse error. Without this check a broken file would end the
    // loop early and look finished.
    if (xml.hasError())
        pending.push_back(path.toStdString() + ": " + xml.errorString().toStdString());
    return pending;
}

// The texts the windows show in the language now installed.
std::map<std::string, QString> liveTexts()
{
    // Keyed by the Chinese source text, so that the caller can find each expectation in the table
    // above.
    std::map<std::string, QString> shown;
    // The windows are built anew on each call, so their texts are looked up with the translator's
    // present content. The child names must match the forms: findChild returns null for an unknown
    // one, and the result is used at once.
    messageBox box;
    shown["确定"] = box.findChild<QPushButton *>(QStringLiteral("btn_ok"))->text();
    shown["取消"] = box.findChild<QPushButton *>(QStringLiteral("btn_cancel"))->text();
    auto *popup = new searchDlg;
    shown["搜索设备中，请稍等..."] = popup->findChild<QLabel *>(QStringLiteral("label"))->text();
    // The label goes with the popup; its text was copied into the map before.
    delete popup;
    return shown;
}

} // namespace

TEST(Resources, EveryTextHasItsTranslationInEachFile)
{
    for (int language = 0; language < 3; ++language) {
        // Loaded but not installed, so the language of the application stays as it is for the
        // other tests.
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(qmFiles[language]))) << qmFiles[language];
        // translate() gives an empty string for a key the file lacks, where tr() would fall back
        // to the source. That is why texts that read the same in every language, such as "ID:",
        // are worth listing: they prove the entry exists. An entry may also differ from its
        // source: "English" is expected as "英语" in the Chinese file.
        for (const Text &text : texts)
            EXPECT_EQ(translator.translate(text.context, text.source), QString::fromUtf8(inLanguage(text, language)))
                << qmFiles[language] << " " << text.context << " " << text.source;
    }
}

TEST(Resources, TranslationFilesAreUpToDate)
{
    // The script runs on a copy of gui/: the files it leaves are what the tool keeps.
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    const QString source = QStringLiteral(KBD_SOURCE_DIR "/gui");
    const QString copied = copy.filePath(QStringLiteral("gui"));
    const std::string script = KBD_SOURCE_DIR "/scripts/update_translations.sh", folder = copied.toStdString();
    // The target folder does not exist yet, so it is created with the contents of gui/ directly in
    // it. Without the recursive option the subfolders, translations among them, would be missing.
    std::filesystem::copy(source.toStdString(), folder, std::filesystem::copy_options::recursive);
    // The log lies beside the copied folder, not in it, so it cannot become part of what the
    // script works on.
    const QString log = copy.filePath(QStringLiteral("update_translations.log"));
    // execl replaces the child with the script and returns only on failure. Its argument list must
    // end in a null pointer, cast because a variadic call does not convert it.
    pid_t pid = startLoggedChild(log.toStdString(),
                                 [&] { execl(script.c_str(), script.c_str(), folder.c_str(), static_cast<char *>(nullptr)); });
    int status = 0;
    // Waiting comes before the log is read, so the output is complete, and status holds a value
    // only if the wait succeeded.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string output = readWhole(log).toStdString();
    // The exit code is meaningful only after a normal exit, so WIFEXITED is asked first; a script
    // ended by a signal fails as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    // Collected over all three files, so one failure names every file that needs an update.
    std::vector<std::string> changed;
    for (const char *file : {"tr_zh.ts", "tr_en.ts", "tr_ru.ts"}) {
        QString name = QStringLiteral("/translations/") + QLatin1String(file);
        // The comparison is byte for byte, so a change in order or layout counts as much as a
        // changed text.
        if (readWhole(copied + name) != readWhole(source + name))
            changed.push_back(file);
        // Read from the source folder, not from the copy: this judges the translations as they are
        // kept, before the script has touched them.
        EXPECT_EQ(pendingEntries(source + name), std::vector<std::string>()) << file;
    }
    EXPECT_EQ(changed, std::vector<std::string>()) << "scripts/update_translations.sh brings them up to date:\n"
                                                   << output;
}

TEST(Resources, TheLiveViewSwitchesTheWindowsLanguage)
{
    TestRoot root; // no core: the listener falls back to Chinese
    RealtimeDialog liveView;
    // The live view's translator is installed once; setlanguage later changes what it holds, and
    // windows created afterwards pick that up.
    qApp->installTranslator(liveView.translator());
    std::vector<int> relayed;
    QObject::connect(&liveView, &RealtimeDialog::languageSig, [&](int language) { relayed.push_back(language); });
    // The start-up language arrives through the event loop. It has to be seen before the list is
    // cleared, or it could turn up among the languages set below and spoil the comparison of the
    // whole sequence.
    ASSERT_TRUE(processEventsUntil([&] { return !relayed.empty(); })) << "the start-up language";
    relayed.clear();
    EXPECT_EQ(customEvent::moudle, QStringLiteral("realtime"));

    // The order goes through all three languages, comes back to Chinese from another one, and ends
    // in English, which the check for the unknown language builds on.
    for (int language : {1, 2, 0, 1}) {
        liveView.setlanguage(language);
        std::map<std::string, QString> shown = liveTexts();
        for (const Text &text : texts) {
            // Only the source is compared, not the context. This works because the three texts
            // that liveTexts() returns each occur once in the table; all other rows are passed
            // over.
            auto found = shown.find(text.source);
            if (found != shown.end()) {
                EXPECT_EQ(found->second, QString::fromUtf8(inLanguage(text, language))) << language << " " << text.source;
            }
        }
        messageBox box;
        box.setButtonType(MESSAGE_BUTTON_OK_CANCEL);
        box.setMessageType(MESSAGE_QUESTION);
        // The question is written out per language because it is handed to the box as finished
        // text and is not looked up in a catalogue.
        box.setContentText(QString::fromUtf8(language == 0 ? "确定删除吗?" : language == 1 ? "Delete it?" : "Удалить?"));
        box.show();
        saveScreenshot(&box, QStringLiteral("messagebox_language_%1").arg(language));
        auto *popup = new searchDlg;
        popup->show();
        saveScreenshot(popup, QStringLiteral("searchdlg_language_%1").arg(language));
        delete popup;
    }
    // An unknown language loads nothing: the last one stays, and it is still relayed.
    liveView.setlanguage(5);
    // "Cancel" is the English text from the last valid call, setlanguage(1).
    EXPECT_EQ(liveTexts()["取消"], QStringLiteral("Cancel"));
    EXPECT_EQ(relayed, (std::vector<int>{1, 2, 0, 1, 5}));
    // The application only borrows the translator, which it gets from the live view, so it is
    // taken out before the live view goes, and later tests do not inherit English.
    qApp->removeTranslator(liveView.translator());
}

TEST(Resources, StyleSheetAndImages)
{
    QFile sheet(QStringLiteral(":/static/css/style.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    QByteArray content = sheet.readAll();
    EXPECT_TRUE(content.startsWith("QLabel")) << "the first rule comes first";
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative, so one such
    // character fails here. Zero bytes fail too.
    for (char byte : content)
        EXPECT_TRUE(byte > 0) << "plain ASCII";
    // These check that selectors and an image path are present as text, not that the rules take
    // effect.
    for (const char *rule : {"QPushButton#btn_ok", "QLabel#content_text", "url(:/static/images/button_off.jpg)"})
        EXPECT_TRUE(content.contains(rule)) << rule;

    struct Image {
        const char *path;
        const char *format;
        QSize size;
    };
    const Image images[] = {
        {":/static/images/sidebar_on_bg.jpg", "jpeg", {210, 100}}, {":/static/images/button_on.jpg", "jpeg", {165, 50}},
        {":/static/images/button_off.jpg", "jpeg", {165, 50}},     {":/static/images/input_bg.jpg", "jpeg", {350, 40}},
        {":/static/images/down.png", "png", {25, 40}},             {":/static/images/checkbox.png", "png", {32, 32}},
        {":/static/images/checkboxno.png", "png", {32, 32}},       {":/static/images/information.png", "png", {48, 48}},
        {":/static/images/warning.png", "png", {48, 48}},          {":/static/images/question.png", "png", {48, 48}},
        {":/static/images/success.png", "png", {48, 48}},          {":/static/images/error.png", "png", {48, 48}},
        {":/static/images/loading.gif", "gif", {16, 11}},          {":/static/images/start_ui.jpg", "jpeg", {1280, 720}},
    };
    // A missing resource gives an empty format and an invalid size, so it fails both checks under
    // its path. The formats also need their Qt image plugins at run time.
    for (const Image &image : images) {
        QImageReader reader(QString::fromLatin1(image.path));
        EXPECT_EQ(reader.format(), QByteArray(image.format)) << image.path;
        EXPECT_EQ(reader.size(), image.size) << image.path;
    }
    QImageReader animation(QStringLiteral(":/static/images/loading.gif"));
    EXPECT_TRUE(animation.supportsAnimation());
    // supportsAnimation() speaks for the format as a whole; only the frame count shows that this
    // file really moves.
    EXPECT_GT(animation.imageCount(), 1);
}

TEST(Resources, TheProgramsFontFamilyIsTheCjkFont)
{
    QFont font(QStringLiteral("ttf-wqy-microhei"), 10);
    // QFont accepts any name, so asking it would prove nothing. QFontInfo reports the family the
    // request was resolved to and thus shows a silent fallback to another font.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("WenQuanYi Micro Hei"));
    QFontMetrics metrics(font);
    // A matching family name does not prove that the glyphs are there, so one Chinese character
    // from the OK button's text is looked up in the font itself.
    EXPECT_TRUE(metrics.inFont(QChar(0x786E))) << "确 is drawn";
}
