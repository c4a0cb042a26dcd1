// The toolkit translation follows the process-wide display locale: it is checked whenever a
// window or box is about to be built, so a language chosen after start-up applies as well.
#include "gui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "text/Strings.h"

namespace azimbra {

std::vector<std::string> ToolkitTranslationNames(uint32_t lcid) {
    switch (lcid & 0x3FF) {
    case 0x04: // Taiwan, Hong Kong and Macao write traditional characters
        if (lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404)
            return {"qtbase_zh_TW", "qtbase_zh_CN"};
        return {"qtbase_zh_CN", "qtbase_zh_TW"};
    case 0x07:
        return {"qtbase_de"};
    case 0x0A:
        return {"qtbase_es"};
    case 0x0C:
        return {"qtbase_fr"};
    case 0x0E:
        return {"qtbase_hu"};
    case 0x11:
        return {"qtbase_ja"};
    case 0x16: // only the Brazilian variant is translated; it reads well in Portugal too
        return {"qtbase_pt_PT", "qtbase_pt", "qtbase_pt_BR"};
    case 0x19:
        return {"qtbase_ru"};
    default:
        return {};
    }
}

bool SyncToolkitLanguage() {
    static bool synced = false;
    static uint32_t syncedLocale = 0;
    static bool followed = false;
    static QTranslator* installed = nullptr;
    if (!QCoreApplication::instance())
        return false;
    const uint32_t lcid = GetThreadLocale();
    if (synced && lcid == syncedLocale)
        return followed;
    synced = true;
    syncedLocale = lcid;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const std::vector<std::string> names = ToolkitTranslationNames(lcid);
    followed = names.empty();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const std::string& name : names) {
        auto* translator = new QTranslator;
        if (translator->load(QString::fromStdString(name), folder) &&
            QCoreApplication::installTranslator(translator)) {
            installed = translator;
            followed = true;
            break;
        }
        delete translator;
    }
    return followed;
}

} // namespace azimbra
