#pragma once
// Desktop notifications: which events tell the user, once and only while
// the option is on. The sending is a port the window backs with the
// desktop's notification service; cvkeys-cli has none.

#include <string>

namespace cvk {

class ISettingsStore;

enum class NoticeKind { ProfileApplied, WriteFailed, BatteryLow };

struct Notice {
    NoticeKind kind = NoticeKind::ProfileApplied;
    std::string summary;
    std::string body;
};

class INoticeSink {
public:
    virtual ~INoticeSink() = default;
    virtual void send(const Notice& notice) = 0;
};

// Where the option lives in the settings store (1 on, 0 off; missing: on).
inline constexpr const char* kNoticeSection = "Notifications";
inline constexpr const char* kNoticeEntry = "Show";

class CNoticeRules {
public:
    CNoticeRules(ISettingsStore& store, INoticeSink* sink) : store_(store), sink_(sink) {}

    // Read from the store each time, so a change made by cvkeys-cli or a
    // second window counts at once.
    bool enabled() const;
    // False when the store could not be written (the option is unchanged).
    bool setEnabled(bool on);

    // A profile chosen in the notification-area menu reached the device:
    // the window is hidden then, so nothing else shows that it worked.
    void profileApplied(const std::string& name);
    // A write failed: told only while the window is hidden, as the open
    // window shows its own message.
    void writeFailed(const std::string& why, bool windowHidden);
    // The wireless battery state (-1 unknown, 1 low .. 3 full): told once
    // when it drops to low; again only after it has risen above low. An
    // unknown reading (link lost for a moment) neither tells nor rearms.
    void batteryState(int state);

private:
    void send(NoticeKind kind, std::string summary, std::string body);

    ISettingsStore& store_;
    INoticeSink* sink_;
    bool batteryToldLow_ = false;
};

}  // namespace cvk
