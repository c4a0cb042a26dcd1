// Hungarian user-interface texts, language 0x000E.
#include "strings/StringTables.h"

namespace azimbra::strings {
namespace {

// Pairs each numeric text id with its Hungarian text as a char16_t literal, in ascending id order,
// with the same ids as the other language tables. The compiler joins adjacent literals into one
// string, so spaces at the splits belong to the text. Placeholders must keep their count, order
// and type across languages even where the grammar moves them. For example, 35098 attaches the
// suffix "-os" directly to each "%s°", and 35084 still takes its two %.2f values in the same
// order: this calibration, then the saved one. 35093 takes six %d values.
constexpr StringEntry kEntries[] = {
    {4, u"OK"},
    {5, u"Mégse"},
    {101, u"Soros kommunikációs beállítások"},
    {102, u"Komm. beállítások"},
    {103, u"Komm. port"},
    {104, u"Sebesség (baud)"},
    {105, u"Adatbitek"},
    {106, u"Paritás"},
    {107, u"Stopbitek"},
    {35004, u"Figyelmeztetés"},
    {35022, u"Nincs"},
    {35023, u"Páros"},
    {35024, u"Páratlan"},
    {35025, u"Jelölés"},
    {35026, u"Szóköz"},
    {35028, u"A kiválasztott soros kommunikációs port NEM érhető el!"},
    {35029, u"Kommunikációs hiba"},
    {35032, u"Hiba"},
    {35056, u"Iránytű kalibrálása"},
    {35057, u"Bezárás"},
    {35074,
     u"Útmutató: forgassa körbe a műszert, amíg az összes piros sáv le nem cserélődik.\nMinél "
     u"zöldebb a sáv, annál jobbak az adatok.  Ha a sávok nem zöldek, forgasson lassabban."},
    {35075, u"Indítás"},
    {35076, u"Ciklus befejezése"},
    {35077, u"D\nŐ\nL\nÉ\nS"},
    {35078, u"IRÁNY"},
    {35079,
     u"0°                   90°                 180°                270°                360°"},
    {35080, u"Leállítás"},
    {35081, u"A kalibráláshoz legalább egy teljes 360°-os kört be kell fejeznie!  A mintavétel "
            u"folytatódik ..."},
    {35082, u"A kalibrációs adatok beállítása sikertelen!"},
    {35083, u"A kalibrációs adatok lekérése sikertelen!  Ha a kalibrálás fut, állítsa le."},
    {35084, u"Ez a kalibrálás (%.2f°) rosszabb, mint a mentett (%.2f°).  Biztosan felülírja?"},
    {35085, u"Mágneses tér kalibrálása"},
    {35086, u"A kalibrálás befejeződött.  Számított kalibrálási hiba = %s°"},
    {35087, u"A szenzor kalibrációs adatai még nincsenek betöltve.  Ezek szükségesek az új "
            u"együtthatók kiszámításához."},
    {35088, u"Mátrixinvertálási hiba a mágneses tér zavarainak számítása közben.  A kalibrálás "
            u"leáll.  Próbáljon több irányban mintát venni."},
    {35089, u"Mátrixinvertálási hiba az új kalibrációs együtthatók számítása közben.  A kalibrálás "
            u"leáll.\nGyőződjön meg arról, hogy a kalibrációs adatok betöltődtek a műszerből a "
            u"bináris terminálba."},
    {35090, u"A mágneses tér zavarainak számítása nem konvergált.  A kalibrálás leáll.  Próbáljon "
            u"több irányban mintát venni."},
    {35091, u"Ismeretlen eredménykód a kalibrálás során: %d."},
    {35092, u"A kalibrációs adatgyűjtés befejeződött.  Az ellenőrző minták gyűjtésének indításához "
            u"kattintson az OK gombra."},
    {35093, u"A MENTÉS SIKERTELEN!! [%d,%d,%d,%d,%d,%d]"},
    {35094, u"Az iránytű kalibrálása nem sikerült.  Ez hibás eredményekhez vezethet.  Biztosan "
            u"leállítja?"},
    {35095, u"Nincs kapcsolat!"},
    {35098, u"A kalibrálás %s°-os hibája meghaladja a javasolt legnagyobb, %s°-os hibát.  Biztosan "
            u"felülírja?"},
    {35099, u"Útmutató: forgassa körbe, és billentse fel-le a műszert, amíg az összes piros "
            u"négyzet le nem cserélődik.\nMinél zöldebb a négyzet, annál jobbak az adatok.  Ha a "
            u"négyzetek nem zöldek, forgasson lassabban."},
    {35102, u"Nem"},
    {35103, u"Igen"},
    {35110, u"Irány:"},
    {35111, u"Dőlés:"},
    {35112, u"Billenés:"},
    {35113, u"HIBÁS"},
    {35115, u"Dőlés/billenés?"},
    {35118, u"Gyári beállítás"},
    {35119, u"Az iránytű sikeresen visszaállt a gyári beállításokra!"},
    {35120, u"Hiba történt az iránytű gyári beállításainak visszaállítása közben!"},
    {36000, u"Az előző kalibrálás adatai:"},
    {36001, u"Mintacsoportok száma: %d"},
    {36002, u"Vízszintes irányhiba-együtthatók"},
    {36003, u"\tEltolás: %.4f"},
    {36004, u"\tEgyszeres ciklus: %.3f"},
    {36005, u"\tKétszeres ciklus: %.3f"},
    {36006, u"\tEgyszeres ciklus fázisa: %.3f"},
    {36007, u"\tKétszeres ciklus fázisa: %.3f"},
    {36008, u"Inklinációs szög: %.3f"},
    {36009, u"Jellemző irányhiba: < %.3f°"},
    {36010, u"Az egyszeres és kétszeres ciklusú hibák vektoriális összege: %.3f°"},
    {36011, u"Az új kalibrálás %.3f° jellemző hibával mentve"},
    {36012, u"Ennek a kalibrálási kísérletnek az adatai:"},
    {36013, u"Ez a kalibrálás NINCS mentve"},
    {36014, u"A használt kalibrálás adatai:"},
    {37000, u"A vízszintes forgatás nem méri sem az állandó irányeltolást, sem a megdöntött műszer irányhibáját. Az új kalibrálás minden irányt %s°-kal elforgatna a műszerben lévő kalibráláshoz képest, és ennek a futásnak a mintái nem mutatják meg, hogy ez helyes-e.\n\nPontos kalibráláshoz válassza a \"Dőlés/billenés?\" Igen lehetőséget, és a műszert orral felfelé és lefelé is forgassa.\n\nMégis menti ezt a kalibrálást?"},
    {37001, u"Csak vízszintes forgatás mintái készültek: az állandó irányeltolást és a megdöntött műszer irányhibáját nem mérte meg. Pontos kalibráláshoz válassza a \"Dőlés/billenés?\" Igen lehetőséget, és a műszert orral felfelé és lefelé is forgassa."},
    {37002, u"Az új kalibrálás számítása numerikusan sikertelen volt: a mintákból olyan értékek adódtak, amelyekkel az illesztés nem tud számolni. A kalibrálás leáll; a műszer megtartja a kalibrálását.\nNyomja meg a Kalibrálás indítása gombot, és forgassa újra a műszert lassan, egyenletesen minden irányon át."},
    {37003, u"A műszer megtartja korábbi kalibrálását: ismét érvényben van és mentve."},
    {37004, u"A műszer nem erősítette meg, hogy korábbi kalibrálása ismét érvényben van: a kalibrálása ismeretlen. Mérés előtt ellenőrizze a kapcsolatot, és kalibráljon újra."},
    {37100, u"Kommunikáció a műszerrel, kérem, várjon ..."},
    {37101, u"Visszaállítja az iránytű gyári kalibrációját?  A műszerben most tárolt terepi "
            u"kalibráció elvész."},
    {37102, u"Kalibrációs minták gyűjtése: forgasson tovább, amíg el nem tűnik minden piros."},
    {37103, u"Ellenőrző minták gyűjtése az új kalibrációval: forgasson tovább, amíg el nem "
            u"tűnik minden piros."},
    {37104, u"A műszer nem válaszol.  Ellenőrizze a tápellátást és a kábelt; a kijelzés "
            u"folytatódik, amint újra érkeznek minták."},
    {37105, u"Keresés ..."},
    {37106, u"A soros port nyitva van, de a műszer nem válaszol.  Ellenőrizze, hogy be van-e "
            u"kapcsolva, és erre a portra csatlakozik-e."},
    {37200, u"A(z) COM%d nem nyitható meg"},
    {37201, u"A(z) %s fájl nem nyitható meg és nem hozható létre"},
    {37202, u"A(z) %s fájl csak olvasható.  Az eredmények nem lesznek mentve. Folytatja?"},
    {37203, u"Nem található iránytű!"},
    {37204, u"Nem támogatott iránytűtípus"},
    {37205, u"Kivétel történt: %s()!!!"},
    {37206, u"Kivétel történt: %s()"},
    {37207, u"Megszakadt a kapcsolat a műszerrel. Ellenőrizze a kábelt vagy az USB-átalakítót, "
            u"majd nyomja meg újra az „Indítás” gombot."},
    {37208, u"Eredmények mentése másként"},
    {37209, u"Szövegfájlok (*.txt)"},
    {37210, u"Nincs adat"},
    {37211, u"Legjobb adat"},
    {37400, u"Az eredményeket nem sikerült beírni a(z) %s mérési fájlba: %s.\nHelyette a(z) %s fájlhoz lettek hozzáfűzve."},
    {37401, u"Az eredményeket nem sikerült beírni a(z) %s mérési fájlba: %s.\nA(z) %s fájlhoz sem sikerült hozzáfűzni őket, így egyetlen fájlban sincsenek mentve."},
    {37402, u"Az eredmények helyette a(z) %s fájlhoz lettek hozzáfűzve."},
    {37403, u"nincs benne Project elem"},
    {37404, u"nincs benne Site_Discharge elem, amely után a QA/QC szakasz kerülhetne"},
    {37405, u"olyan formában van tárolva, amely nem módosítható biztonságosan (UTF-16, nem támogatott kódolás, belső részhalmazt tartalmazó DOCTYPE vagy nem jól formázott XML)"},
    {37406, u"egy másik program folyamatosan módosította"},
    {37407, u"a program egy másik példánya zárolva tartotta"},
    {37408, u"nem sikerült írni (megtelt a lemez vagy nincs jogosultság); változatlan maradt"},
    {37409, u"hiányzik, vagy nem mérési fájl"},
    {37410, u"Ennek a kalibrálásnak az adatfájlja és eredményszövege nem lett kiírva; az előző kalibrálás fájljai változatlanok.\n%s: %s\n%s: %s"},
    {37411, u"a fájlt nem sikerült írni (megtelt a lemez vagy nincs jogosultság)"},
    {37412, u"a kalibrációs rekord nem szám értéket tartalmaz"},
    {37413, u"nem lett kiírva, mert a párját nem sikerült kiírni"},
};

} // namespace

// Returns a read-only view of the whole Hungarian table, valid for the whole run because kEntries
// has static storage. Quoted labels must match the entries they name. 37000 and 37001 repeat the
// 35115 label "Dőlés/billenés?", 37207 repeats the 35075 button „Indítás”, and 35092 repeats the 4
// button "OK". Several messages write "A(z)" or "a(z)" before a %s file name or COM port. This
// lets one text serve whatever value is inserted, since the Hungarian article depends on the word
// that follows.
std::span<const StringEntry> HungarianStrings() {
    // The implicit array-to-span conversion takes the length from the initializer, so entries can
    // be added or removed without updating any count. 35077 places a newline between each letter
    // of its vertical label, so each letter appears on its own line. 35079 uses the same
    // space-aligned degree scale as the other tables. In 37205 and 37206 the placeholder is
    // followed by "()", so the inserted value is shown as a call. The two entries differ only by
    // the trailing "!!!".
    return kEntries;
}

} // namespace azimbra::strings
