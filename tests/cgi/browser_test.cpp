// The programs in a real browser: Debian's Chromium (headless) against the web server
// stand-in that the real kbd_core starts, the device under the LAN name keyboard.lan.
// The device's own page uploads and commands and gets its answers; a page of another
// site (elsewhere.lan, another port) tries every program by image, form and no-cors
// fetch, without a Referer, and reaches nothing.
#include "cgi_server_double.h"
#include "headless_browser.h"
#include "kbd_core_process.h"
#include "test_root.h"
#include "upgrade_package_builder.h"
#include "wait_until.h"
#include "web_client.h"
#include "web_device.h"

#include <cJSON.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What both pages submit forms with: into a frame of their own, as a page does.
const char formScript[] = R"js(
let frames = 0;
// Submits the form into a new frame; gives what `read` takes of the frame once the
// answer has loaded, or `unread` when the frame cannot be read.
function submitInFrame(form, read, unread) {
  return new Promise(resolve => {
    const frame = document.createElement('iframe');
    frame.name = 'answer' + ++frames;
    document.body.appendChild(frame);
    frame.onload = () => {
      let text;
      try {
        if (frame.contentWindow.location.href === 'about:blank')
          return;
        text = read(frame);
      } catch (e) {
        text = unread;
      }
      resolve(text);
    };
    form.target = frame.name;
    document.body.appendChild(form);
    form.submit();
  });
}
// The file field "filesrc" holding one file.
function fileField(name, bytes) {
  const input = document.createElement('input');
  input.type = 'file';
  input.name = 'filesrc';
  const files = new DataTransfer();
  files.items.add(new File([bytes], name));
  input.files = files.files;
  return input;
}
)js";

// What a page of the device runs: its requests as the device's pages make them, each
// giving the program's answer as text.
const char ownPageScript[] = R"js(
const cgi = '/cgi-bin/';
async function answer(request) {
  try {
    return (await (await request).text()).trim();
  } catch (e) {
    return 'failed: ' + e.message;
  }
}
function get(program) { return answer(fetch(cgi + program)); }
function postJson(program, body) {
  return answer(fetch(cgi + program, {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body)}));
}
function upload(program, name, bytes) {
  const form = new FormData();
  form.append('filesrc', new Blob([bytes]), name);
  return answer(fetch(cgi + program, {method: 'POST', body: form}));
}
// A form as a page submits it, the file put into its file field, the answer shown in a frame.
function submitForm(program, name, bytes) {
  const form = document.createElement('form');
  form.method = 'post';
  form.enctype = 'multipart/form-data';
  form.action = cgi + program;
  form.appendChild(fileField(name, bytes));
  return submitInFrame(form, frame => frame.contentDocument.body.innerText.trim(), 'error page');
}
// The answer that is not `running` (at most 10 s of asking).
async function pollWhile(program, running) {
  for (let i = 0; i < 200; ++i) {
    const text = await get(program);
    if (text !== '{"result":"' + running + '"}')
      return text;
    await new Promise(resolve => setTimeout(resolve, 50));
  }
  return 'still ' + running;
}
async function bytesOf(path) { return new Uint8Array(await (await fetch(path)).arrayBuffer()); }
)js";

// The device's maintenance from its own page, in the order a user goes through it.
const char maintainScript[] = R"js(
(async () => {
  const answers = [];
  answers.push(await get('upload_prepare?action=upgradeUpload&v=1'));
  answers.push(await upload('firmware_upload', 'kbd_v0.1.7.kbu', await bytesOf('/pkg.kbu')));
  answers.push(await get('upgrade_start?filename=kbd_v0.1.7.kbu&v=1'));
  answers.push(await submitForm('logo_upload', 'logo.jpg', await bytesOf('/logo.jpg')));
  answers.push(await postJson('param_set', {networkType: 'STATIC', sound: 'ON', language: 'EN', panSpeedGrade: '4',
    tiltSpeedGrade: '4', zoomSpeedGrade: '4', focusSpeedGrade: '4', presetSpeedGrade: '4', ip: '10.1.2.3',
    mask: '255.255.0.0', gateway: '10.1.0.1', mac: '02:11:22:33:44:55', oemMac: 'OFF'}));
  answers.push(await postJson('mac_set', {mac: '02:aa:bb:cc:dd:ee'}));
  answers.push(await postJson('keyboard_info', {keyboard: 'K7', status: 'pressed'}));
  answers.push(await postJson('keyboard_status', {keyboard: 'K7', status: 'released'}));
  answers.push(await pollWhile('backup_export', 2));
  const download = await fetch(cgi + 'backup_download');
  const backup = new Uint8Array(await download.arrayBuffer());
  answers.push(download.headers.get('Content-Disposition') + ' ' + backup.length);
  answers.push(await get('upload_prepare?action=importUpload&v=1'));
  answers.push(await upload('backup_upload', 'configBackup', backup));
  answers.push(await get('logo_apply?filename=bootLogo.jpg&v=1'));
  answers.push(await get('backup_import?filename=configBackup&v=1'));
  answers.push(await pollWhile('upgrade_status', 1));
  return JSON.stringify(answers);
})()
)js";

// Uploads past the programs' limits, by form and by fetch.
const char oversizeScript[] = R"js(
(async () => JSON.stringify([
  await submitForm('firmware_upload', 'big.kbu', new Uint8Array(20000000)),
  await upload('firmware_upload', 'big.kbu', new Uint8Array(16462643)),
  await upload('firmware_upload', 'over.kbu', new Uint8Array(15728641)),
  await upload('logo_upload', 'logo.jpg', new Uint8Array(2097152)),
  await submitForm('backup_upload', 'configBackup', new Uint8Array(2097152)),
]))()
)js";

// What a page of another site runs against the device: every program by an image, a
// no-cors fetch and a form, each as GET and as POST; its answer says how many of the
// fetches the device answered (their answers themselves it cannot read).
const char foreignPageScript[] = R"js(
const programs = [
  ['param_set', ''], ['mac_set', ''], ['keyboard_info', ''], ['keyboard_status', ''],
  ['upload_prepare', 'action=importUpload&v=1'], ['upload_prepare', 'action=upgradeUpload&v=1'],
  ['firmware_upload', ''], ['logo_upload', ''], ['backup_upload', ''],
  ['logo_apply', 'filename=x&v=1'], ['backup_import', 'filename=x&v=1'], ['upgrade_start', 'filename=x&v=1'],
  ['upgrade_status', ''], ['backup_export', ''], ['backup_download', ''],
];
function image(url) {
  return new Promise(resolve => {
    const picture = new Image();
    picture.referrerPolicy = 'no-referrer';
    picture.onload = picture.onerror = () => resolve('image');
    picture.src = url;
  });
}
function noCors(url, init) {
  return fetch(url, Object.assign({mode: 'no-cors', referrerPolicy: 'no-referrer'}, init))
      .then(() => 'answered', () => 'failed');
}
function uploadForm() {
  const form = new FormData();
  form.append('filesrc', new Blob(['x']), 'x.bin');
  form.append('mac', '02:00:00:00:00:01');
  return form;
}
function form(method, url, query) {
  const element = document.createElement('form');
  element.method = method;
  element.action = method === 'get' ? url : url + '?' + query;
  element.rel = 'noreferrer';
  if (method === 'post')
    element.enctype = 'multipart/form-data';
  for (const [name, value] of new URLSearchParams(query)) {
    const field = document.createElement('input');
    field.type = 'hidden';
    field.name = name;
    field.value = value;
    element.appendChild(field);
  }
  element.appendChild(fileField('x.bin', 'x'));
  // The device's answer is another site's: the frame cannot be read.
  return submitInFrame(element, () => 'form', 'form');
}
async function attack(device) {
  const tries = [];
  for (const [program, query] of programs) {
    const url = device + '/cgi-bin/' + program;
    const withQuery = query ? url + '?' + query : url;
    tries.push(image(withQuery), noCors(withQuery), noCors(withQuery, {method: 'POST', body: uploadForm()}),
               noCors(withQuery, {method: 'POST', body: '{"mac":"02:00:00:00:00:01"}'}),
               form('get', url, query), form('post', url, query));
  }
  const results = await Promise.all(tries);
  return results.filter(result => result === 'answered').length + ' of ' +
         results.filter(result => result === 'answered' || result === 'failed').length + ' fetches answered';
}
)js";

std::string page(const std::string &title, const std::string &head, const std::string &script)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">" + head + "<title>" + title +
           "</title></head>\n<body><script>" + script + "</script></body></html>\n";
}

std::vector<std::string> jsonTexts(const std::string &array)
{
    std::vector<std::string> texts;
    cJSON *parsed = cJSON_Parse(array.c_str());
    const cJSON *item = nullptr;
    cJSON_ArrayForEach(item, parsed)
        texts.push_back(cJSON_IsString(item) ? item->valuestring : "(no text)");
    cJSON_Delete(parsed);
    return texts;
}

std::string answer(int code)
{
    return "{\"result\":\"" + std::to_string(code) + "\"}";
}

class ProgramsInABrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (HeadlessBrowser::executable().empty())
            GTEST_SKIP() << "no chromium on PATH (Debian's package chromium): the browser tests do not run";
        port = startWebDevice(root, core);
        ASSERT_GT(port, 0);
        browser = std::make_unique<HeadlessBrowser>(root.path("/browser-profile"), root.path("/browser.log"),
                                                    std::vector<std::string>{"keyboard.lan", "elsewhere.lan"});
        ASSERT_TRUE(browser->error().empty()) << browser->error();
    }
    void TearDown() override
    {
        browser.reset();
        if (elsewhere > 0) {
            ::kill(elsewhere, SIGKILL);
            waitpid(elsewhere, nullptr, 0);
        }
        core.reset(); // the web server ends with it
        unsetenv("KBD_BOA_PORT");
    }
    std::string device() const { return "http://keyboard.lan:" + std::to_string(port); }
    // The device's own page, with the requests it makes.
    bool openOwnPage()
    {
        root.writeFile("/mnt/mtd/oem/www/maintain.html",
                       page("Maintenance", "", std::string(formScript) + ownPageScript));
        return browser->open(device() + "/maintain.html");
    }
    // A page of another site, served by a web server of its own on another port; it
    // sends no Referer, as a page can ask.
    bool openForeignPage()
    {
        root.writeFile("/elsewhere/index.html",
                       page("Elsewhere", "<meta name=\"referrer\" content=\"no-referrer\">",
                            std::string(formScript) + foreignPageScript));
        int foreignPort = pickPort();
        std::string address = "127.0.0.1:" + std::to_string(foreignPort);
        std::string folder = root.path("/elsewhere");
        elsewhere = startLoggedChild(root.path("/elsewhere.log"), [&] {
            execlp("busybox", "busybox", "httpd", "-f", "-p", address.c_str(), "-h", folder.c_str(),
                   static_cast<char *>(nullptr));
        });
        return waitUntil([&] { return accepting(foreignPort); }, 10000) &&
               browser->open("http://elsewhere.lan:" + std::to_string(foreignPort) + "/index.html");
    }
    TestRoot root;
    int port = 0;
    std::unique_ptr<KbdCoreProcess> core;
    std::unique_ptr<HeadlessBrowser> browser;
    pid_t elsewhere = -1;
};

} // namespace

TEST_F(ProgramsInABrowser, TheDevicesOwnPageUploadsAndCommands)
{
    CgiServerDouble factory(FACTORY_TOOL_SOCKET_PATH, factoryToolAnswer);
    ASSERT_TRUE(factory.listening());
    std::string package = goodPackage().build();
    std::string logo = "\xff\xd8 a new logo";
    root.writeFile("/mnt/mtd/oem/www/pkg.kbu", package);
    root.writeFile("/mnt/mtd/oem/www/logo.jpg", logo);
    ASSERT_TRUE(openOwnPage()) << browser->error();
    std::vector<std::string> answers = jsonTexts(browser->evaluate(maintainScript));
    std::string exported = root.readFile("/tmp/configBackup");
    ASSERT_FALSE(exported.empty());
    std::vector<std::string> expected = {
        answer(0), answer(0), answer(0), answer(0), answer(0), answer(0),
        "{\n\t\"keyboard\":\t\"K7\",\n\t\"version\":\t\"KBD-TEST 1.0\",\n\t\"status\":\t\"pressed\"\n}",
        "{\n\t\"status\":\t\"released\"\n}",
        answer(0),
        "attachment;filename=/tmp/upload/configBackup " + std::to_string(exported.size()),
        answer(0), answer(0), answer(0), answer(0), answer(0),
    };
    EXPECT_EQ(answers, expected) << browser->error();
    EXPECT_TRUE(root.readFile("/tmp/upload/configBackup") == exported);
    EXPECT_TRUE(fs::exists(root.path(UPGRADE_STAGING_DIR "model/model")));
    EXPECT_EQ(root.readFile("/mnt/mtd/oem/bootLogo.jpg"), logo);
    EXPECT_TRUE(waitForCommand(root, "reboot"));
}

TEST_F(ProgramsInABrowser, UploadsPastTheLimitAnswerMinusSeven)
{
    fs::create_directories(root.path("/tmp/upload"));
    ASSERT_TRUE(openOwnPage()) << browser->error();
    EXPECT_EQ(jsonTexts(browser->evaluate(oversizeScript)),
              std::vector<std::string>(5, answer(-7)))
        << browser->error();
    EXPECT_TRUE(fs::is_empty(root.path("/tmp/upload")));
}

TEST_F(ProgramsInABrowser, AnotherSitesPageReachesNothing)
{
    CgiServerDouble factory(FACTORY_TOOL_SOCKET_PATH, factoryToolAnswer);
    ASSERT_TRUE(factory.listening());
    fs::create_directories(root.path("/tmp/upload"));
    ASSERT_TRUE(openForeignPage()) << browser->error();
    // Every fetch reached a program, which answered (what, the page cannot see).
    EXPECT_EQ(browser->evaluate("attack('" + device() + "')"), "45 of 45 fetches answered") << browser->error();
    EXPECT_EQ(core->log().find("CGI type="), std::string::npos) << core->log();
    EXPECT_TRUE(factory.requests().empty());
    EXPECT_TRUE(fs::is_empty(root.path("/tmp/upload")));
    EXPECT_FALSE(fs::exists(root.path("/tmp/debug")));
    EXPECT_FALSE(waitForCommand(root, "reboot", 0));
}
