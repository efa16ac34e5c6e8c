// The settings file at the sizes users reach: a start of the tool with the
// list loaded and shown, a save of the whole list (what Apply and Delete
// Profile do) and an import of a profile file, each with 3 and with 1,000
// profiles in the attached model's list.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/config_model.h"
#include "platform/linux/ini_file_store.h"
#include "profiles/profile_file.h"
#include "profiles/profile_session.h"
#include "profiles/profile_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path scratch()
{
    const fs::path dir = fs::temp_directory_path() / ("cvk-settings-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

std::string settingsWith(int count)
{
    const std::string file = (scratch() / ("settings-" + std::to_string(count) + ".ini")).string();
    fs::remove(file);
    cvk::IniFileStore store(file);
    store.writeText("", "Langauge", "EN");
    cvk::CProfileList list = cvk::bench::manyProfiles(count, "Profile ");
    if (!cvk::saveStoredProfiles(store, list, true).empty())
        return {};
    cvk::CProfileList classic = cvk::bench::manyProfiles(3, "Classic ");
    cvk::saveStoredProfiles(store, classic, false);
    return file;
}

// The tool started as a user starts it, to the printed list.
void BM_SettingsStartTool(benchmark::State& state)
{
    const std::string file = settingsWith(static_cast<int>(state.range(0)));
    std::vector<std::string> args = {CVK_CLI_PATH, "--settings", file,
                                     "--simulate", "dorrin",     "show profiles"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("cvkeys-cli did not run");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["profiles"] = static_cast<double>(state.range(0));
    state.counters["file_kib"] = static_cast<double>(fs::file_size(file)) / 1024;
}
BENCHMARK(BM_SettingsStartTool)->Arg(3)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Apply's save: the list as the window holds it, written as one commit.
void BM_SettingsSaveAll(benchmark::State& state)
{
    const std::string file = settingsWith(static_cast<int>(state.range(0)));
    cvk::IniFileStore store(file);
    cvk::CProfileSession session;
    const cvk::ConfigModel working;
    session.load(store, 8, 0x31A, 1920, working);
    for (auto _ : state) {
        const cvk::CProfileSession::SaveResult r = session.save(store, 8, 0x31A, 1920, working);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        // Each save must write: a changed name keeps the file from staying as it is.
        state.PauseTiming();
        session.setCurrentLine(0);
        session.activateCurrentLine();
        session.renameActive(session.active()->name == "x" ? "y" : "x");
        state.ResumeTiming();
    }
    state.counters["profiles"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SettingsSaveAll)->Arg(3)->Arg(1000)->Unit(benchmark::kMillisecond);

// A profile file of that many profiles into a list of 3.
void BM_SettingsImport(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    cvk::ProfileFile incoming;
    incoming.listF = true;
    for (const cvk::CProfileClass& p : cvk::bench::manyProfiles(count, "Imported "))
        incoming.profiles.push_back(p);
    const std::string text = cvk::writeProfileFile(incoming);
    const std::string base = settingsWith(3);
    const std::string file = base + ".import";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(base, file, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        cvk::IniFileStore store(file);
        const cvk::ProfileTransfer t = cvk::importProfiles(store, text, false);
        if (!t.ok) {
            state.SkipWithError(t.message.c_str());
            break;
        }
    }
    state.counters["profiles"] = static_cast<double>(count);
}
BENCHMARK(BM_SettingsImport)->Arg(3)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
