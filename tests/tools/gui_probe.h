// The test's side of the probe plugin that the real kbd_gui loads in tests
// (gui_probe_plugin.cpp): the environment that makes kbd_gui load it, and one look at
// the windows it shows.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// The environment kbd_gui needs to load the probe, which then listens at socketPath.
std::vector<std::pair<std::string, std::string>> guiProbeEnvironment(const std::string &socketPath);

struct ProbedWidget {
    bool shown = false;
    std::string text;
};

// The labels and line edits of every window shown, by "<window class>/<object name>",
// and the cells of its tables, by "<window class>/<table>/<row>,<column>",
// and a picture of each window in pictureFolder; empty when the probe did not answer.
std::map<std::string, ProbedWidget> probeGui(const std::string &socketPath, const std::string &pictureFolder,
                                             int timeoutMs = 5000);
