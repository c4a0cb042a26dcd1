// German user-interface texts, language 0x0007.
#include "strings/StringTables.h"

namespace azimbra::strings {
namespace {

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
    {37300, u"Kompass-Kalibrierzertifikat"},
    {37301, u"Gerät"},
    {37302, u"Modell"},
    {37303, u"Teilenummer des Moduls"},
    {37304, u"Firmware des Moduls"},
    {37305, u"Seriennummer des Moduls"},
    {37306, u"Kompasscode"},
    {37307, u"Schnittstelle"},
    {37308, u"nicht gemeldet"},
    {37309, u"Kalibrierlauf"},
    {37310, u"Datum und Uhrzeit"},
    {37311, u"Programmversion"},
    {37312, u"Messdatei"},
    {37313, u"Protokolldatei"},
    {37314, u"Modus"},
    {37315, u"Waagerechte Drehungen"},
    {37316, u"Nicken und Rollen"},
    {37317, u"Messgruppen (Kalibrierung / Prüfung)"},
    {37318, u"Inklination"},
    {37319, u"Kursfehler über dem Kurs"},
    {37320, u"Kurs (°)"},
    {37321, u"Kursfehler (°)"},
    {37322, u"Bisherige Kalibrierung"},
    {37323, u"Neue Kalibrierung"},
    {37324, u"typischer Fehler %.3f°"},
    {37325, u"empfohlenes Maximum ±%.1f°"},
    {37326, u"Abdeckung am Ende der Erfassung"},
    {37327, u"Koeffizienten des waagerechten Kursfehlers (°)"},
    {37328, u"Versatz"},
    {37329, u"Einfacher Zyklus"},
    {37330, u"Doppelter Zyklus"},
    {37331, u"Phase einfacher Zyklus"},
    {37332, u"Phase doppelter Zyklus"},
    {37333, u"Typischer Fehler"},
    {37334, u"Vektorsumme beider Zyklen"},
    {37335, u"Kalibrierergebnis"},
    {37336, u"Auswertungsergebnis"},
    {37337, u"Im Gerät gespeichert und durch Zurücklesen geprüft."},
    {37338, u"Nicht gespeichert: %s"},
    {37339, u"die Frage nach dem Speichern wurde mit Nein beantwortet."},
    {37340, u"das Gerät hat das Speichern nicht bestätigt."},
    {37341, u"die neue Kalibrierung war nicht verwendbar."},
    {37342, u"Nur waagerechte Drehungen: die Genauigkeit bei Neigung wurde nicht gemessen."},
    {37343, u"Drehungswarnung: die neue Kalibrierung dreht jeden Kurs um %.1f°, was waagerechte Drehungen nicht messen können."},
    {37344, u"in dieser Aufzeichnung nicht gemessen"},
    {37345, u"Aus der Aufzeichnung %s nachgerechnet: ob gespeichert wurde, sagt das Kalibrierergebnis."},
    {37346, u"Linien: die angepasste waagerechte Fehlerkurve. Marken: die Messwerte jeder Auswertung."},
};

} // namespace

std::span<const StringEntry> GermanStrings() {
    return kEntries;
}

} // namespace azimbra::strings
