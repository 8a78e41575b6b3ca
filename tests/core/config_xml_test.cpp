/*
 * Checks how the device's network settings, system settings and version are read from and written
 * to XML files. The tests put a file into a TestRoot, call the getters or setters with the device
 * path, and compare the filled record or the raw bytes of the file. The setters change a file that
 * must already exist and hold their elements, and a failed call has to leave it as it was. From
 * the setters, -1 stands for a file that cannot be used and -2 for a record that is refused.
 */
#include "config_xml.h"
#include "device_files.h"
#include "gui_double.h"
#include "test_root.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Builds a whole configuration file with the indentation the device uses; mask, gateway and DNS
// are fixed so that the tests can compare against known text. Nothing is escaped, so the arguments
// must not contain XML markup.
std::string configText(const std::string &type, const std::string &ip, const std::string &mac,
                       const std::string &language = "ENGLISH", const std::string &sound = "ON")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<content>\n\t<systemConfig>\n\t\t<network>\n"
           "\t\t\t\t<type>" + type + "</type>\n\t\t\t\t<ip>" + ip + "</ip>\n"
           "\t\t\t\t<mask>255.255.255.0</mask>\n\t\t\t\t<gateway>10.1.2.1</gateway>\n\t\t\t\t<dns>10.1.2.2</dns>\n"
           "\t\t\t\t<mac>" + mac + "</mac>\n\t\t</network>\n\t\t<systemInfo>\n"
           "\t\t\t<language>" + language + "</language>\n\t\t\t<sound>" + sound + "</sound>\n"
           "\t\t</systemInfo>\n\t</systemConfig>\n</content>\n";
}

NetworkInfo network(int type, const char *ip, const char *mac)
{
    return makeNetworkInfo(type, ip, "255.255.0.0", "10.9.0.1", "10.9.0.2", mac);
}

} // namespace

TEST(ConfigXml, ReadsNetworkSettings)
{
    // Only the exact word static gives type 1 here; dhcp in either case, and Static with a
    // capital, give 0. In the rows with result -1 the last two values are never compared.
    struct Case {
        std::string type, ip, mac;
        int result;
        int expectedType;
        const char *expectedMac;
    } cases[] = {
        {"static", "10.1.2.3", "02:AB:cd:00:11:22", 0, 1, "02:AB:cd:00:11:22"},
        {"dhcp", "10.1.2.3", "02:AB:cd:00:11:22", 0, 0, "02:AB:cd:00:11:22"},
        {"DHCP", "10.1.2.3", "02:AB:cd:00:11:22", 0, 0, "02:AB:cd:00:11:22"},
        {"Static", "10.1.2.3", "02:AB:cd:00:11:22", 0, 0, "02:AB:cd:00:11:22"},
        {"static", "10.1.2.3", FACTORY_MAC, 0, 1, ""},          // the factory MAC reads as none
        {"static", "10.1.2.3", "02:AB:cd:00:11:2G", -1, 0, ""}, // not hexadecimal
        {"static", "10.1.2.3", "02:AB:cd:00:11", -1, 0, ""},
        {"static", "10.1.2.300", "02:AB:cd:00:11:22", -1, 0, ""},
        {"static", "", "02:AB:cd:00:11:22", -1, 0, ""}, // an empty leaf
    };
    for (const Case &c : cases) {
        TestRoot root;
        root.writeFile(CONFIG_FILE_PATH, configText(c.type, c.ip, c.mac));
        NetworkInfo info;
        // The junk filling makes a field that the call leaves unset or unterminated fail the
        // comparisons below.
        std::memset(&info, 0x5a, sizeof info);
        ASSERT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &info), c.result) << c.type << " " << c.ip << " " << c.mac;
        if (c.result != 0)
            continue;
        EXPECT_EQ(info.type, c.expectedType) << c.type;
        EXPECT_STREQ(info.ip, c.ip.c_str());
        EXPECT_STREQ(info.mask, "255.255.255.0");
        EXPECT_STREQ(info.gateway, "10.1.2.1");
        EXPECT_STREQ(info.dns, "10.1.2.2");
        EXPECT_STREQ(info.mac, c.expectedMac);
    }
}

TEST(ConfigXml, ReadsSystemSettingsAndVersion)
{
    // An unknown language falls back to 0, the value of CHINESE, while a sound text other than the
    // exact ON reads as 1: lower-case on gives 1, the same as OFF.
    struct Case {
        std::string language, sound;
        int expectedLanguage, expectedSound;
    } cases[] = {
        {"CHINESE", "ON", 0, 0}, {"ENGLISH", "OFF", 1, 1}, {"RUSSIAN", "on", 2, 1}, {"GERMAN", "ON", 0, 0},
    };
    for (const Case &c : cases) {
        TestRoot root;
        root.writeFile(CONFIG_FILE_PATH, configText("dhcp", "10.1.2.3", FACTORY_MAC, c.language, c.sound));
        SystemSetting setting;
        std::memset(&setting, 0, sizeof setting);
        ASSERT_EQ(getSystemInfo(CONFIG_FILE_PATH, &setting), 0);
        EXPECT_EQ(setting.language, c.expectedLanguage) << c.language;
        EXPECT_EQ(setting.sound, c.expectedSound) << c.sound;
        // configText writes no speed elements and the record was zeroed, so the 4 in both speed
        // fields must come from getSystemInfo itself.
        EXPECT_EQ(setting.ptspeedgrade, 4);
        EXPECT_EQ(setting.zoomspeedgrade, 4);
    }
    TestRoot root;
    root.writeFile(VERSION_FILE_PATH, "<info><version>" + std::string(40, 'v') + "</version></info>");
    SystemSetting setting;
    ASSERT_EQ(getVersion(VERSION_FILE_PATH, &setting), 0);
    EXPECT_EQ(std::string(setting.version), std::string(31, 'v'));
    root.writeFile(VERSION_FILE_PATH, "<info><other>1</other></info>");
    EXPECT_EQ(getVersion(VERSION_FILE_PATH, &setting), -1);
    EXPECT_EQ(getVersion("/mnt/mtd/absent.xml", &setting), -1);
}

TEST(ConfigXml, WritesInTheDeviceLayoutAndSavingTwiceGivesTheSameBytes)
{
    TestRoot root;
    // Type 1 must come out as the word static. A new TestRoot already holds a configuration file,
    // which the setters need.
    NetworkInfo info = network(1, "10.9.0.5", "02:00:00:00:00:07");
    ASSERT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &info), 0);
    std::string once = root.readFile(CONFIG_FILE_PATH);
    EXPECT_NE(once.find("\n\t\t\t\t<type>static</type>\n"), std::string::npos) << once;
    EXPECT_NE(once.find("\n\t\t\t\t<ip>10.9.0.5</ip>\n"), std::string::npos);
    EXPECT_NE(once.find("\n\t\t\t\t<mac>02:00:00:00:00:07</mac>\n"), std::string::npos);
    EXPECT_NE(once.find("\n\t\t<network>\n"), std::string::npos);
    EXPECT_NE(once.find("\n\t\t</network>\n"), std::string::npos);
    EXPECT_NE(once.find("\n\t\t\t<language>ENGLISH</language>\n"), std::string::npos);
    // A writer that added its own line breaks around the ones already in the file would make it
    // grow at each save; comparing the bytes catches that.
    ASSERT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &info), 0);
    EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), once);

    SystemSetting setting{2, 1, 4, 4, "ignored"};
    ASSERT_EQ(setSystemInfo(CONFIG_FILE_PATH, &setting), 0);
    std::string withSystem = root.readFile(CONFIG_FILE_PATH);
    EXPECT_NE(withSystem.find("\n\t\t\t<language>RUSSIAN</language>\n\t\t\t<sound>OFF</sound>\n"), std::string::npos);
    ASSERT_EQ(setSystemInfo(CONFIG_FILE_PATH, &setting), 0);
    EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), withSystem);

    // The system settings were saved after the network, so reading the network back shows that
    // setSystemInfo kept the section it does not own.
    NetworkInfo back;
    ASSERT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &back), 0);
    EXPECT_EQ(back.type, 1);
    EXPECT_STREQ(back.ip, "10.9.0.5");
    EXPECT_STREQ(back.mac, "02:00:00:00:00:07");
}

TEST(ConfigXml, EveryLayoutOfOneDocumentReadsAgainAfterAWrite)
{
    // Without its declaration, or with blanks around it, the file is still one
    // document; a write that succeeded must read back whatever the layout was.
    std::string text = configText("dhcp", "10.1.2.3", "02:00:00:00:00:07");
    std::string body = text.substr(text.find("<content>"));
    struct Case {
        const char *what;
        std::string file;
    } cases[] = {{"with the declaration", text},
                 {"without the declaration", body},
                 {"blanks before and after", "\n\t " + body + "\n\n"}};
    for (const Case &c : cases) {
        TestRoot root;
        root.writeFile(CONFIG_FILE_PATH, c.file);
        SystemSetting setting{2, 1, 4, 4, ""};
        ASSERT_EQ(setSystemInfo(CONFIG_FILE_PATH, &setting), 0) << c.what;
        SystemSetting back{};
        EXPECT_EQ(getSystemInfo(CONFIG_FILE_PATH, &back), 0) << c.what;
        EXPECT_EQ(back.language, 2) << c.what;
        NetworkInfo info;
        EXPECT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &info), 0) << c.what;
        EXPECT_STREQ(info.ip, "10.1.2.3") << c.what;
    }
}

TEST(ConfigXml, TextOrASecondElementBesideTheDocumentIsRefused)
{
    std::string text = configText("dhcp", "10.1.2.3", "02:00:00:00:00:07");
    std::string body = text.substr(text.find("<content>"));
    // Placed before the root element, the first makes stray text and the second a second root; a
    // well-formed XML document may have neither.
    for (const char *extra : {"junk", "<content/>"}) {
        TestRoot root;
        root.writeFile(CONFIG_FILE_PATH, extra + body);
        std::string before = root.readFile(CONFIG_FILE_PATH);
        NetworkInfo info;
        EXPECT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &info), -1) << extra;
        NetworkInfo good = network(0, "10.9.0.5", "02:00:00:00:00:07");
        EXPECT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &good), -1) << extra;
        EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), before) << extra;
    }
}

TEST(ConfigXml, InvalidRecordOrMissingElementLeavesTheFile)
{
    TestRoot root;
    std::string before = root.readFile(CONFIG_FILE_PATH);
    NetworkInfo noMac = network(0, "10.9.0.5", "");
    EXPECT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &noMac), -2);
    NetworkInfo badIp = network(0, "10.9.0", "02:00:00:00:00:07");
    EXPECT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &badIp), -2);
    NetworkInfo unterminated = network(0, "10.9.0.5", "02:00:00:00:00:07");
    // All bytes of the field are set, leaving no terminator, so the check has to stop at the end
    // of the array.
    std::memset(unterminated.ip, '1', sizeof unterminated.ip);
    EXPECT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &unterminated), -2);
    NetworkInfo groupMac = network(0, "10.9.0.5", "01:00:5e:00:00:07");
    EXPECT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &groupMac), -2);
    NetworkInfo unknownType = network(2, "10.9.0.5", "02:00:00:00:00:07"); // was written as static
    EXPECT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &unknownType), -2);
    EXPECT_EQ(setNetworkInfo(CONFIG_FILE_PATH, nullptr), -2);
    // The record is bad as well, yet the result is -1, so the missing path is reported before the
    // record is judged.
    EXPECT_EQ(setNetworkInfo(nullptr, &noMac), -1);
    EXPECT_EQ(root.readFile(CONFIG_FILE_PATH), before);

    // The network section has only its type and there is no systemInfo section, so neither setter
    // finds all the elements it has to fill.
    root.writeFile(CONFIG_FILE_PATH, "<content><systemConfig><network><type>dhcp</type></network></systemConfig></content>");
    NetworkInfo good = network(0, "10.9.0.5", "02:00:00:00:00:07");
    EXPECT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &good), -1);
    SystemSetting setting{};
    EXPECT_EQ(setSystemInfo(CONFIG_FILE_PATH, &setting), -1);
    EXPECT_EQ(setSystemInfo("/mnt/mtd/absent.xml", &setting), -1);
}

TEST(ConfigXml, GroupMacStoredBeforeIsStillRead)
{
    // Refused for new settings, but a file that holds one keeps its other settings.
    TestRoot root;
    std::string text = root.readFile(CONFIG_FILE_PATH);
    // The new TestRoot's file must contain the factory MAC: if find returned npos, replace would
    // throw std::out_of_range.
    text.replace(text.find(FACTORY_MAC), std::strlen(FACTORY_MAC), "01:00:5e:00:00:07");
    root.writeFile(CONFIG_FILE_PATH, text);
    NetworkInfo info;
    ASSERT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &info), 0);
    EXPECT_STREQ(info.mac, "01:00:5e:00:00:07");
}

TEST(ConfigXml, ConcurrentWritersLoseNothing)
{
    TestRoot root;
    // The main thread writes the network while the CGI server writes the system settings.
    std::thread networkWriter([&] {
        for (int i = 0; i < 50; ++i) {
            NetworkInfo info = network(1, "10.9.0.5", "02:00:00:00:00:07");
            ASSERT_EQ(setNetworkInfo(CONFIG_FILE_PATH, &info), 0);
        }
    });
    for (int i = 0; i < 50; ++i) {
        // Each setter rewrites the file that holds both sections. If two calls overlapped between
        // reading and writing, one could put back the other's old values; both threads repeat the
        // same values, so the end state is the same for any correct interleaving.
        SystemSetting setting{2, 1, 4, 4, ""};
        ASSERT_EQ(setSystemInfo(CONFIG_FILE_PATH, &setting), 0);
    }
    networkWriter.join();
    NetworkInfo info;
    SystemSetting setting;
    ASSERT_EQ(getNetworkInfo(CONFIG_FILE_PATH, &info), 0);
    ASSERT_EQ(getSystemInfo(CONFIG_FILE_PATH, &setting), 0);
    EXPECT_STREQ(info.ip, "10.9.0.5");
    EXPECT_EQ(setting.language, 2);
}

TEST(ConfigXml, MacPatternAndMacFromConfig)
{
    // The pattern must cover the whole text, so even one trailing line break is refused. The group
    // test looks at the lowest bit of the first byte: 0B is binary 1011 and fails, 02 is 0010 and
    // passes even with the other five bytes zero.
    struct Case {
        const char *text;
        int result;
    } cases[] = {
        {"00:84:12:23:34:45", 0}, {"aa:BB:cc:DD:ee:FF", 0}, {"aa:BB:cc:DD:ee", -1}, {"aa:BB:cc:DD:ee:FF:00", -1},
        {"aa-BB-cc-DD-ee-FF", -1}, {"aa:BB:cc:DD:ee:FF\n", -1}, {"aa:BB:cc:DD:ee:FF\nreboot", -1}, {"", -1}, {nullptr, -1},
        // A port takes no group or empty address as its own.
        {"01:00:5e:00:00:01", -1}, {"ff:ff:ff:ff:ff:ff", -1}, {"0B:11:22:33:44:55", -1}, {"00:00:00:00:00:00", -1},
        {"02:00:00:00:00:00", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkMac(c.text), c.result) << (c.text ? c.text : "null");

    TestRoot root;
    // Here the factory MAC is returned as it stands, unlike getNetworkInfo, which gives an empty
    // text for it.
    EXPECT_EQ(getMacFromConfig(), std::optional<std::string>(FACTORY_MAC));
    std::remove(root.path(CONFIG_FILE_PATH).c_str());
    EXPECT_EQ(getMacFromConfig(), std::nullopt);
}
