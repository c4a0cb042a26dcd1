// German user-interface texts, language 0x0007.
#include "strings/StringTables.h"

namespace azimbra::strings {
namespace {

// Kept in ascending identifier order, as the header asks of every table, so a new text goes in at
// its sorted place. The identifiers match those of the English table. Each text keeps the English
// entry's printf-style conversions in the same number and order, such as the two %.2f of 35084,
// the six %d of 35093 and the four %s of 37410, so both texts can be filled with the same
// arguments. Texts 37403 to 37409 and 37411 to 37413 start in lower case and have no closing full
// stop, so they read as the clause after a colon, as in 37400.
constexpr StringEntry kEntries[] = {
    {4, u"OK"},
    {5, u"Abbrechen"},
    {101, u"Einstellungen der seriellen Schnittstelle"},
    {102, u"Schnittstelleneinstellungen"},
    {103, u"Schnittstelle"},
    {104, u"Baudrate"},
    {105, u"Datenbits"},
    {106, u"Parität"},
    {107, u"Stoppbits"},
    {35004, u"Warnung"},
    {35022, u"Keine"},
    {35023, u"Gerade"},
    {35024, u"Ungerade"},
    {35025, u"Markierung"},
    {35026, u"Leerzeichen"},
    {35028, u"Die gewählte serielle Schnittstelle ist NICHT verfügbar!"},
    {35029, u"Kommunikationsfehler"},
    {35032, u"Fehler"},
    {35056, u"Kompasskalibrierung"},
    {35057, u"Schließen"},
    {35074, u"Anleitung: Drehen Sie das Gerät, bis alle roten Balken ersetzt sind.\nJe grüner der "
            u"Balken, desto besser die Daten.  Sind Ihre Balken nicht grün, drehen Sie langsamer."},
    {35075, u"Starten"},
    {35076, u"Zyklus beenden"},
    {35077, u"N\nI\nC\nK\n"},
    {35078, u"KURS"},
    {35079,
     u"0°                   90°                 180°                270°                360°"},
    {35080, u"Stoppen"},
    {35081, u"Sie müssen mindestens eine volle 360°-Drehung abschließen, bevor kalibriert werden "
            u"kann!  Die Datenerfassung wird fortgesetzt ..."},
    {35082, u"Die Kalibrierdaten konnten nicht gesetzt werden!"},
    {35083, u"Die Kalibrierdaten konnten nicht gelesen werden!  Beenden Sie die Kalibrierung, "
            u"falls sie läuft."},
    {35084, u"Diese Kalibrierung (%.2f°) ist schlechter als die gespeicherte (%.2f°).  Wollen Sie "
            u"sie wirklich überschreiben?"},
    {35085, u"Magnetfeldkalibrierung"},
    {35086, u"Kalibrierung abgeschlossen.  Berechneter Kalibrierfehler = %s°"},
    {35087, u"Die Kalibrierdaten des Sensors sind noch nicht geladen.  Sie werden zur Berechnung "
            u"der neuen Koeffizienten benötigt."},
    {35088, u"Fehler bei der Matrixinversion während der Berechnung der Magnetfeldstörungen.  Die "
            u"Kalibrierung wird abgebrochen.  Erfassen Sie mehr Ausrichtungen."},
    {35089, u"Fehler bei der Matrixinversion während der Berechnung der neuen "
            u"Kalibrierkoeffizienten.  Die Kalibrierung wird abgebrochen.\nStellen Sie sicher, "
            u"dass die Kalibrierdaten vom Gerät in das Binärterminal geladen wurden."},
    {35090, u"Keine Konvergenz bei der Berechnung der Magnetfeldstörungen.  Die Kalibrierung wird "
            u"abgebrochen.  Erfassen Sie mehr Ausrichtungen."},
    {35091, u"Unbekannter Ergebniscode während der Kalibrierung: %d."},
    {35092, u"Datenerfassung für die Kalibrierung abgeschlossen.  Klicken Sie auf OK, um die "
            u"Erfassung der Verifikationsmesswerte zu starten."},
    {35093, u"SPEICHERN FEHLGESCHLAGEN!! [%d,%d,%d,%d,%d,%d]"},
    {35094, u"Der Kompass wurde nicht erfolgreich kalibriert.  Dies kann zu fehlerhaften "
            u"Ergebnissen führen.  Wollen Sie wirklich stoppen?"},
    {35095, u"Keine Verbindung!"},
    {35098, u"Der Kalibrierfehler von %s° überschreitet den empfohlenen Höchstwert von %s°.  "
            u"Wollen Sie wirklich überschreiben?"},
    {35099, u"Anleitung: Drehen Sie das Gerät und neigen Sie es auf und ab, bis alle roten "
            u"Quadrate ersetzt sind.\nJe grüner das Quadrat, desto besser die Daten.  Sind Ihre "
            u"Quadrate nicht grün, drehen Sie langsamer."},
    {35102, u"Nein"},
    {35103, u"Ja"},
    {35110, u"Kurs:"},
    {35111, u"Nick:"},
    {35112, u"Roll:"},
    {35113, u"FEHL"},
    {35115, u"Mit Nick/Roll?"},
    {35118, u"Werkseinstellung"},
    {35119, u"Der Kompass wurde erfolgreich auf die Werkseinstellungen zurückgesetzt!"},
    {35120, u"Fehler beim Zurücksetzen des Kompasses auf die Werkseinstellungen!"},
    {36000, u"Daten der bisherigen Kalibrierung:"},
    {36001, u"Anz. Messwertgruppen: %d"},
    {36002, u"Kursfehlerkoeffizienten (waagerecht)"},
    {36003, u"\tOffset: %.4f"},
    {36004, u"\tEinperiodisch: %.3f"},
    {36005, u"\tZweiperiodisch: %.3f"},
    {36006, u"\tPhase einperiodisch: %.3f"},
    {36007, u"\tPhase zweiperiodisch: %.3f"},
    {36008, u"Inklinationswinkel: %.3f"},
    {36009, u"Typischer Kursfehler: < %.3f°"},
    {36010, u"Vektorsumme der ein- und zweiperiodischen Fehler: %.3f°"},
    {36011, u"Neue Kalibrierung mit typischem Fehler %.3f° gespeichert"},
    {36012, u"Daten dieses Kalibrierversuchs:"},
    {36013, u"Diese Kalibrierung wurde NICHT gespeichert"},
    {36014, u"Daten der verwendeten Kalibrierung:"},
    {37000, u"Waagerechte Drehungen können weder einen konstanten Kursversatz noch den Kursfehler bei geneigtem Gerät messen. Die neue Kalibrierung würde jeden Kurs gegenüber der Kalibrierung im Gerät um %s° drehen, und die Messwerte dieses Laufs können nicht zeigen, ob das stimmt.\n\nFür eine genaue Kalibrierung wählen Sie \"Mit Nick/Roll?\" Ja und drehen das Gerät auch mit der Nase nach oben und nach unten.\n\nDiese Kalibrierung trotzdem speichern?"},
    {37001, u"Es wurden nur waagerechte Drehungen erfasst: Der konstante Kursversatz und der Kursfehler bei geneigtem Gerät wurden nicht gemessen. Für eine genaue Kalibrierung wählen Sie \"Mit Nick/Roll?\" Ja und drehen das Gerät auch mit der Nase nach oben und nach unten."},
    {37002, u"Die Berechnung der neuen Kalibrierung ist numerisch gescheitert: Die Messwerte führten zu Werten, mit denen die Anpassung nicht rechnen kann. Die Kalibrierung wird beendet; das Gerät behält seine Kalibrierung.\nDrücken Sie Kalibrierung starten und drehen Sie das Gerät erneut, langsam und gleichmäßig durch alle Kurse."},
    {37003, u"Das Gerät behält seine bisherige Kalibrierung: Sie ist wieder in Kraft und gespeichert."},
    {37004, u"Das Gerät hat nicht bestätigt, dass seine bisherige Kalibrierung wieder in Kraft ist: Seine Kalibrierung ist unbekannt. Prüfen Sie die Verbindung und kalibrieren Sie erneut, bevor Sie messen."},
    {37100, u"Austausch mit dem Instrument, bitte warten ..."},
    {37101, u"Den Kompass auf die Werkskalibrierung zurücksetzen?  Die jetzt im Instrument "
            u"gespeicherte Feldkalibrierung geht verloren."},
    {37102, u"Messwerte für die Kalibrierung werden erfasst: drehen Sie weiter, bis kein Rot "
            u"mehr bleibt."},
    {37103, u"Verifikationsmesswerte mit der neuen Kalibrierung werden erfasst: drehen Sie "
            u"weiter, bis kein Rot mehr bleibt."},
    {37104, u"Das Instrument antwortet nicht.  Prüfen Sie Stromversorgung und Kabel; die "
            u"Anzeige läuft weiter, sobald wieder Messwerte eintreffen."},
    {37105, u"Suche ..."},
    {37106, u"Die serielle Schnittstelle ist offen, aber das Instrument antwortet nicht.  "
            u"Prüfen Sie, ob es eingeschaltet und an diese Schnittstelle angeschlossen ist."},
    {37200, u"COM%d kann nicht geöffnet werden"},
    {37201, u"Datei %s kann nicht geöffnet oder erstellt werden"},
    {37202, u"Die Datei %s ist schreibgeschützt.  Die Ergebnisse werden nicht gespeichert. Möchten "
            u"Sie fortfahren?"},
    {37203, u"Kein Kompass erkannt!"},
    {37204, u"Nicht unterstützter Kompasstyp"},
    {37205, u"Ausnahme in %s()!!!"},
    {37206, u"Ausnahme in %s()"},
    {37207, u"Die Verbindung zum Gerät wurde unterbrochen. Prüfen Sie das Kabel oder den "
            u"USB-Adapter und drücken Sie dann erneut „Starten“."},
    {37208, u"Ergebnisse speichern unter"},
    {37209, u"Textdateien (*.txt)"},
    {37210, u"Keine Daten"},
    {37211, u"Beste Daten"},
    {37400, u"Die Ergebnisse konnten nicht in die Messdatei %s eingetragen werden: %s.\nSie wurden stattdessen an %s angehängt."},
    {37401, u"Die Ergebnisse konnten nicht in die Messdatei %s eingetragen werden: %s.\nSie konnten auch nicht an %s angehängt werden und sind in keiner Datei gespeichert."},
    {37402, u"Die Ergebnisse wurden stattdessen an %s angehängt."},
    {37403, u"sie enthält kein Project-Element"},
    {37404, u"sie enthält kein Site_Discharge-Element, hinter das der QA/QC-Abschnitt gehört"},
    {37405, u"sie ist in einer Form gespeichert, die sich nicht sicher ändern lässt (UTF-16, eine nicht unterstützte Kodierung, ein DOCTYPE mit interner Teilmenge oder kein wohlgeformtes XML)"},
    {37406, u"ein anderes Programm hat sie laufend geändert"},
    {37407, u"eine andere Instanz dieses Programms hielt sie gesperrt"},
    {37408, u"sie konnte nicht geschrieben werden (Datenträger voll oder keine Berechtigung); sie ist unverändert"},
    {37409, u"sie fehlt oder ist keine Messdatei"},
    {37410, u"Kalibrierdatei und Ergebnistext dieser Kalibrierung wurden nicht geschrieben; die Dateien der vorigen Kalibrierung sind unverändert.\n%s: %s\n%s: %s"},
    {37411, u"die Datei konnte nicht geschrieben werden (Datenträger voll oder keine Berechtigung)"},
    {37412, u"der Kalibrierdatensatz enthält einen Wert, der keine Zahl ist"},
    {37413, u"nicht geschrieben, weil die zugehörige Datei nicht geschrieben werden konnte"},
};

} // namespace

// The span covers kEntries, a constexpr array with static storage duration, so it stays valid for
// the whole program and its length follows the array; adding or removing an entry needs no change
// here. StringTables pairs this span with language 0x0007.
std::span<const StringEntry> GermanStrings() {
    return kEntries;
}

} // namespace azimbra::strings
