/*
 * Decides which events become desktop notices and hands them to the sink. Every notice passes
 * through send, which drops it when no sink was given or the stored option is off. The low-battery
 * notice keeps one flag, so it is told once per drop and rearmed only by a reading above low.
 */
#include "app/notices.h"

#include "platform/settings_store.h"
#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

namespace {

std::string fillIn(std::string templ, const std::string& value)
{
    // Only the first "%1" is replaced; a template without one comes back unchanged.
    if (const size_t at = templ.find("%1"); at != std::string::npos)
        templ.replace(at, 2, value);
    return templ;
}

}  // namespace

// A missing entry reads as 1, so notices are on until switched off.
bool CNoticeRules::enabled() const { return store_.readInt(kNoticeSection, kNoticeEntry, 1) != 0; }

bool CNoticeRules::setEnabled(bool on) { return store_.writeInt(kNoticeSection, kNoticeEntry, on ? 1 : 0); }

void CNoticeRules::profileApplied(const std::string& name)
{
    send(NoticeKind::ProfileApplied, text(kTxtNoticeProfileTitle), fillIn(text(kTxtNoticeProfileBody), name));
}

void CNoticeRules::writeFailed(const std::string& why, bool windowHidden)
{
    if (windowHidden)
        send(NoticeKind::WriteFailed, text(kTxtNoticeWriteTitle), why);
}

void CNoticeRules::batteryState(int state)
{
    if (state < 0)
        return;
    // States 2 and 3 rearm; 0 and 1 count as low. Readings 1, 1, 3, 1 tell twice.
    if (state > 1) {
        batteryToldLow_ = false;
        return;
    }
    if (batteryToldLow_)
        return;
    batteryToldLow_ = true;
    send(NoticeKind::BatteryLow, text(kTxtNoticeBatteryTitle), text(kTxtNoticeBatteryBody));
}

void CNoticeRules::send(NoticeKind kind, std::string summary, std::string body)
{
    // enabled() is read from the store again at each send.
    if (sink_ && enabled())
        sink_->send({kind, std::move(summary), std::move(body)});
}

}  // namespace cvk
