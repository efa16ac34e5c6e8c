#pragma once
// A FIFO with no writer: opening it for reading the ordinary way waits for
// good. Whatever a test runs on one runs under a bound, so that a
// regression fails the test instead of holding the suite: past the bound
// the FIFO gets a writer, the reader goes on and the result says so.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <type_traits>

namespace cvk::test {

class Fifo {
public:
    explicit Fifo(std::filesystem::path path) : path_(std::move(path))
    {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    }
    bool made() const { return made_; }
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

    // Lets a reader that waits in open or read go on (it reads nothing).
    void release() const
    {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

    // f's result, or nothing when f was still waiting on the FIFO after the
    // bound (it is then released and waited for).
    template <typename F>
    std::optional<std::invoke_result_t<F>> withinBound(
        F f, std::chrono::seconds bound = std::chrono::seconds(10)) const
    {
        std::future<std::invoke_result_t<F>> result = std::async(std::launch::async, std::move(f));
        if (result.wait_for(bound) == std::future_status::ready)
            return result.get();
        while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            release();
        result.get();
        return std::nullopt;
    }

private:
    std::filesystem::path path_;
    bool made_ = false;
};

}  // namespace cvk::test
