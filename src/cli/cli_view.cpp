/*
 * Answers the core's dialogs from answers a script sets before a step, and prints each dialog with
 * its outcome to the output stream. Each ask method takes its pending answer and clears it, so a
 * later dialog with no fresh answer is cancelled. Message boxes can be collected into a list
 * instead of printed. pump counts its calls and runs the event scheduled for that call number
 * once.
 */
#include "cli/cli_view.h"

#include <fmt/format.h>

#include "config/descriptions.h"

namespace cvk {

MessageAnswer CliView::messageBox(const std::string& caption, const std::string& text, MessageStyle style)
{
    const bool closing = style == MessageStyle::ApplyDiscardCancel;
    // Closing with edits discards them unless told otherwise, as a script
    // that ends its run expects.
    MessageAnswer answer = closing             ? MessageAnswer::Discard
                           : isQuestion(style) ? MessageAnswer::Yes
                                               : MessageAnswer::Ok;
    // The answer only changes the result of question boxes and the closing question; a plain OK
    // box stays Ok.
    if (nextAnswer) {
        // A Yes/No answer given for an OK box still dismisses it; for the
        // closing question yes applies and no discards.
        if (closing)
            answer = *nextAnswer == MessageAnswer::Yes  ? MessageAnswer::Apply
                     : *nextAnswer == MessageAnswer::No ? MessageAnswer::Discard
                                                        : *nextAnswer;
        else if (isQuestion(style))
            answer = *nextAnswer;
        nextAnswer.reset();
    }
    // Collected boxes are not printed, but the scripted or default answer still goes back to the
    // caller.
    if (collectMessages) {
        collectMessages->push_back(caption + ": " + text);
        return answer;
    }
    const char* name = "ok";
    switch (answer) {
    case MessageAnswer::Ok: name = "ok"; break;
    case MessageAnswer::Yes: name = "yes"; break;
    case MessageAnswer::No: name = "no"; break;
    case MessageAnswer::Apply: name = "apply"; break;
    case MessageAnswer::Discard: name = "discard"; break;
    case MessageAnswer::Cancel: name = "cancel"; break;
    }
    out_ << "message \"" << caption << "\" \"" << text << "\" -> " << name << "\n";
    return answer;
}

std::optional<std::string> CliView::askProfileName(const std::string& current)
{
    std::optional<std::string> answer;
    if (nextProfileName) {
        answer = *nextProfileName;
        nextProfileName.reset();
    }
    // An empty current name marks a new profile, so the caption is New Profile; any other name
    // gives Rename Profile.
    out_ << "dialog \"" << (current.empty() ? "New Profile" : "Rename Profile") << "\" \"" << current
         << "\" -> " << (answer ? "\"" + *answer + "\"" : std::string("cancel")) << "\n";
    return answer;
}

std::optional<uint16_t> CliView::askKeyCombination(uint16_t current)
{
    std::optional<uint16_t> answer;
    if (nextKeyWord) {
        answer = *nextKeyWord;
        nextKeyWord.reset();
    }
    // Word 26 prints as 0x001A: always four uppercase hex digits.
    out_ << fmt::format("dialog \"Keyboard\" 0x{:04X} -> ", current)
         << (answer ? fmt::format("0x{:04X}", *answer) : std::string("cancel")) << "\n";
    return answer;
}

std::optional<std::u16string> CliView::askSignature(const std::u16string& current)
{
    std::optional<std::u16string> answer;
    if (nextSignature) {
        answer = *nextSignature;
        nextSignature.reset();
    }
    out_ << "dialog \"Signature\" \"" << utf8FromUtf16(current) << "\" -> "
         << (answer ? "\"" + utf8FromUtf16(*answer) + "\"" : std::string("cancel")) << "\n";
    return answer;
}

std::string CliView::askLanguage(const std::string& preset)
{
    // Goes to the notes stream, not the output, and always accepts the preset.
    notes_ << "dialog \"Select Default Language\" -> " << preset << "\n";
    return preset;
}

PumpResult CliView::pump()
{
    ++pumpCalls_;
    // schedulePump(2, e) made when pumpCalls_ is 3 stores e under key 5, so the second pump after
    // that runs it.
    auto it = pumpEvents_.find(pumpCalls_);
    // A call with nothing scheduled reports a default PumpResult.
    if (it == pumpEvents_.end())
        return {};
    auto event = std::move(it->second);
    pumpEvents_.erase(it);
    return event();
}

}  // namespace cvk
