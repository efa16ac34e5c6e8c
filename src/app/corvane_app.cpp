/*
 * Runs start-up without a window: it writes the first-run defaults, settles the language, loads
 * the first readable language file and installs the table as the text source. changeLanguage only
 * stores a new code.
 */
#include "app/corvane_app.h"

#include "app/first_run.h"
#include "platform/settings_store.h"

namespace cvk {

void CCorvaneApp::startUp(ISettingsStore& store, const StartOptions& options,
                          const std::function<std::string(const std::string&)>& askLanguage)
{
    writeFirstRunDefaults(store);
    // A valid explicit code wins and is not stored; an invalid one falls back to the stored or
    // locale-based choice.
    if (options.language && validLanguageCode(*options.language)) {
        language_ = *options.language;
    } else {
        const std::string locale = options.localeName ? *options.localeName : currentLocaleName();
        language_ = settleLanguage(store, locale, askLanguage);
    }
    // Reset first, so a repeated call keeps nothing from the previous one.
    texts_.clear();
    loaded_ = false;
    languageFile_.clear();
    // A file that cannot be read (a folder of that name, a damaged file)
    // does not hide a good one further down the list.
    for (const std::string& dir : languageSearchDirs(options)) {
        const std::string path = languageFilePath(dir, language_);
        if (texts_.loadLanguageFile(path)) {
            loaded_ = true;
            languageFile_ = path;
            break;
        }
    }
    // Installed whether or not a file was found.
    setActiveTexts(&texts_);
}

std::vector<std::string> shippedLanguageDirs()
{
    return {CVK_BUILD_LANGUAGE_DIR, CVK_INSTALLED_LANGUAGE_DIR};
}

std::vector<std::string> languageSearchDirs(const StartOptions& options)
{
    if (!options.languageDir.empty())
        return {options.languageDir};
    // The empty entry comes first, so the current directory is searched before the shipped
    // folders.
    std::vector<std::string> dirs{""};
    const std::vector<std::string> shipped =
        options.shippedLanguageDirs ? *options.shippedLanguageDirs : shippedLanguageDirs();
    for (const std::string& dir : shipped)
        if (!dir.empty())  // "" would be the current directory again
            dirs.push_back(dir);
    return dirs;
}

bool CCorvaneApp::changeLanguage(ISettingsStore& store, const std::string& chosen, std::string* error)
{
    // language_ is left as it is; the new code takes effect only after a restart.
    if (!validLanguageCode(chosen) || chosen == language_)
        return false;
    if (!store.writeText(kLanguageSection, kLanguageEntry, chosen)) {
        if (error)
            *error = store.lastError().empty() ? "the language could not be stored" : store.lastError();
        return false;
    }
    return true;
}

CCorvaneApp::~CCorvaneApp()
{
    // Cleared only if the table is still ours, so nothing keeps pointing at a destroyed table.
    if (activeTexts() == &texts_)
        setActiveTexts(nullptr);
}

}  // namespace cvk
