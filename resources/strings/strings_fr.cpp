// French user-interface texts, language 0x000C.
#include "strings/StringTables.h"

namespace azimbra::strings {
namespace {

// Pairs each numeric text id with its French text as a char16_t literal, in ascending id order,
// with the same ids as the other language tables. The compiler joins adjacent literals into one
// string. In 35089 the break falls between "d'étalonnage. " and " Arrêt", so the joined text has
// two spaces there, matching the double spacing after periods used across these texts.
// Placeholders must keep their count, order and type in every language. For example, 35098 takes
// two %s values, the calibration error and then the recommended maximum, and 37410 takes four %s
// values as two "name : reason" lines.
constexpr StringEntry kEntries[] = {
    {4, u"OK"},
    {5, u"Annuler"},
    {101, u"Paramètres de communication série"},
    {102, u"Param. de communication"},
    {103, u"Port COM"},
    {104, u"Débit (bauds)"},
    {105, u"Bits de données"},
    {106, u"Parité"},
    {107, u"Bits d'arrêt"},
    {35004, u"Avertissement"},
    {35022, u"Aucune"},
    {35023, u"Paire"},
    {35024, u"Impaire"},
    {35025, u"Marque"},
    {35026, u"Espace"},
    {35028, u"Le port de communication série sélectionné n'est PAS disponible !"},
    {35029, u"Erreur de communication"},
    {35032, u"Erreur"},
    {35056, u"Étalonnage du compas"},
    {35057, u"Fermer"},
    {35074, u"Instructions : faites tourner l'appareil jusqu'à ce que toutes les barres rouges "
            u"aient été remplacées.\nPlus la barre est verte, meilleures sont les données.  Si vos "
            u"barres ne sont pas vertes, tournez plus lentement."},
    {35075, u"Démarrer"},
    {35076, u"Terminer ce cycle"},
    {35077, u"T\nA\nN\nGA\nGE"},
    {35078, u"CAP"},
    {35079,
     u"0°                   90°                 180°                270°                360°"},
    {35080, u"Arrêter"},
    {35081, u"Vous devez effectuer au moins un tour complet de 360° avant de pouvoir étalonner !  "
            u"La collecte des échantillons continue ..."},
    {35082, u"Échec de l'écriture des données d'étalonnage !"},
    {35083,
     u"Échec de la lecture des données d'étalonnage !  Arrêtez l'étalonnage s'il est en cours."},
    {35084, u"Cet étalonnage (%.2f°) est moins bon que celui enregistré (%.2f°).  Voulez-vous "
            u"vraiment le remplacer ?"},
    {35085, u"Étalonnage du champ magnétique"},
    {35086, u"Étalonnage terminé.  Erreur d'étalonnage calculée = %s°"},
    {35087, u"Les données d'étalonnage du capteur n'ont pas encore été chargées.  Elles sont "
            u"nécessaires au calcul des nouveaux coefficients."},
    {35088, u"Erreur d'inversion de matrice lors du calcul des perturbations du champ magnétique.  "
            u"Arrêt de l'étalonnage.  Essayez d'échantillonner davantage d'orientations."},
    {35089, u"Erreur d'inversion de matrice lors du calcul des nouveaux coefficients d'étalonnage. "
            u" Arrêt de l'étalonnage.\nVérifiez que les données d'étalonnage ont été chargées de "
            u"l'instrument vers le terminal binaire."},
    {35090, u"Absence de convergence lors du calcul des perturbations du champ magnétique.  Arrêt "
            u"de l'étalonnage.  Essayez d'échantillonner davantage d'orientations."},
    {35091, u"Code de résultat inconnu pendant l'étalonnage : %d."},
    {35092, u"Collecte des données d'étalonnage terminée.  Cliquez sur OK pour commencer la "
            u"collecte des échantillons de vérification."},
    {35093, u"ÉCHEC DE L'ENREGISTREMENT !! [%d,%d,%d,%d,%d,%d]"},
    {35094, u"Le compas n'a pas été étalonné avec succès.  Cela peut entraîner des résultats "
            u"erronés.  Voulez-vous vraiment arrêter ?"},
    {35095, u"Non connecté !"},
    {35098, u"L'erreur de %s° de l'étalonnage dépasse l'erreur maximale recommandée de %s°.  "
            u"Voulez-vous vraiment le remplacer ?"},
    {35099, u"Instructions : faites tourner l'appareil en l'inclinant vers le haut et le bas "
            u"jusqu'à remplacer tous les carrés rouges.\nPlus le carré est vert, meilleures sont "
            u"les données.  S'ils ne sont pas verts, tournez plus lentement."},
    {35102, u"Non"},
    {35103, u"Oui"},
    {35110, u"Cap :"},
    {35111, u"Tangage :"},
    {35112, u"Roulis :"},
    {35113, u"ERR"},
    {35115, u"Tangage/roulis ?"},
    {35118, u"Réglages d'usine"},
    {35119, u"Le compas a bien été réinitialisé aux réglages d'usine !"},
    {35120, u"Erreur lors de la réinitialisation du compas aux réglages d'usine !"},
    {36000, u"Données de l'étalonnage précédent :"},
    {36001, u"Nb de groupes d'échantillons : %d"},
    {36002, u"Coeff. d'erreur de cap (à plat)"},
    {36003, u"\tDécalage : %.4f"},
    {36004, u"\tUn cycle : %.3f"},
    {36005, u"\tDeux cycles : %.3f"},
    {36006, u"\tPhase un cycle : %.3f"},
    {36007, u"\tPhase deux cycles : %.3f"},
    {36008, u"Angle d'inclinaison magnétique : %.3f"},
    {36009, u"Erreur de cap typique : < %.3f°"},
    {36010, u"Somme vectorielle des erreurs à un et deux cycles : %.3f°"},
    {36011, u"Nouvel étalonnage enregistré avec une erreur typique de %.3f°"},
    {36012, u"Données de cette tentative d'étalonnage :"},
    {36013, u"Cet étalonnage n'a PAS été enregistré"},
    {36014, u"Données de l'étalonnage utilisé :"},
    {37000, u"Des rotations à plat ne peuvent mesurer ni un décalage constant du cap, ni l'erreur de cap lorsque l'instrument est incliné. Le nouvel étalonnage tournerait chaque cap de %s° par rapport à l'étalonnage de l'instrument, et les échantillons de cette séance ne permettent pas de vérifier si c'est juste.\n\nPour un étalonnage précis, choisissez \"Tangage/roulis ?\" Oui et tournez aussi l'instrument nez en haut et nez en bas.\n\nEnregistrer cet étalonnage malgré tout ?"},
    {37001, u"Seules des rotations à plat ont été échantillonnées : le décalage constant du cap et l'erreur de cap lorsque l'instrument est incliné n'ont pas été mesurés. Pour un étalonnage précis, choisissez \"Tangage/roulis ?\" Oui et tournez aussi l'instrument nez en haut et nez en bas."},
    {37002, u"Le calcul du nouvel étalonnage a échoué numériquement : les échantillons ont conduit à des valeurs que l'ajustement ne peut pas traiter. L'étalonnage est arrêté ; l'instrument garde son étalonnage.\nAppuyez sur Démarrer l'étalonnage et tournez de nouveau l'instrument, lentement et régulièrement, sur tous les caps."},
    {37003, u"L'instrument garde son étalonnage précédent : il est de nouveau en vigueur et enregistré."},
    {37004, u"L'instrument n'a pas confirmé que son étalonnage précédent est de nouveau en vigueur : son étalonnage est inconnu. Vérifiez la liaison et étalonnez de nouveau avant de mesurer."},
    {37100, u"Échange avec l'instrument en cours, veuillez patienter ..."},
    {37101, u"Rétablir l'étalonnage d'usine du compas ?  L'étalonnage de terrain enregistré "
            u"dans l'instrument sera perdu."},
    {37102, u"Collecte des échantillons d'étalonnage : tournez tant qu'il reste du rouge."},
    {37103, u"Collecte des échantillons de vérification (nouvel étalonnage) : tournez tant "
            u"qu'il reste du rouge."},
    {37104, u"L'instrument ne répond pas.  Vérifiez son alimentation et le câble ; l'affichage "
            u"reprend dès que des échantillons arrivent à nouveau."},
    {37105, u"Détection ..."},
    {37106, u"Le port série est ouvert, mais l'instrument ne répond pas.  Vérifiez qu'il est "
            u"allumé et relié à ce port."},
    {37200, u"Impossible d'ouvrir COM%d"},
    {37201, u"Impossible d'ouvrir ou de créer le fichier %s"},
    {37202, u"Le fichier %s est en lecture seule.  Les résultats ne seront pas enregistrés. "
            u"Voulez-vous continuer ?"},
    {37203, u"Aucun compas détecté !"},
    {37204, u"Type de compas non pris en charge"},
    {37205, u"Exception levée dans %s()!!!"},
    {37206, u"Exception levée dans %s()"},
    {37207, u"La connexion avec l'instrument a été perdue. Vérifiez le câble ou l'adaptateur USB, "
            u"puis appuyez de nouveau sur « Démarrer »."},
    {37208, u"Enregistrer les résultats sous"},
    {37209, u"Fichiers texte (*.txt)"},
    {37210, u"Aucune donnée"},
    {37211, u"Meilleures"},
    {37400, u"Les résultats n'ont pas pu être inscrits dans le fichier de mesure %s : %s.\nIls ont été ajoutés à %s à la place."},
    {37401, u"Les résultats n'ont pas pu être inscrits dans le fichier de mesure %s : %s.\nIls n'ont pas pu non plus être ajoutés à %s et ne sont enregistrés dans aucun fichier."},
    {37402, u"Les résultats ont été ajoutés à %s à la place."},
    {37403, u"il ne contient aucun élément Project"},
    {37404, u"il ne contient aucun élément Site_Discharge après lequel placer la section QA/QC"},
    {37405, u"il est enregistré sous une forme qui ne peut pas être modifiée sans risque (UTF-16, un codage non pris en charge, un DOCTYPE avec sous-ensemble interne ou un XML mal formé)"},
    {37406, u"un autre programme le modifiait sans cesse"},
    {37407, u"une autre instance de ce programme le gardait verrouillé"},
    {37408, u"il n'a pas pu être écrit (disque plein ou droits insuffisants) ; il est inchangé"},
    {37409, u"il est absent ou n'est pas un fichier de mesure"},
    {37410, u"Le fichier de données et le texte des résultats de cet étalonnage n'ont pas été écrits ; les fichiers de l'étalonnage précédent sont inchangés.\n%s : %s\n%s : %s"},
    {37411, u"le fichier n'a pas pu être écrit (disque plein ou droits insuffisants)"},
    {37412, u"l'enregistrement d'étalonnage contient une valeur qui n'est pas un nombre"},
    {37413, u"non écrit, car le fichier qui l'accompagne n'a pas pu être écrit"},
};

} // namespace

// Returns a read-only view of the whole French table. It stays valid for the program's lifetime
// because kEntries has static storage. Some entries quote other entries and must change with them.
// 37000 and 37001 repeat the 35115 label "Tangage/roulis ?", 37207 repeats the 35075 button «
// Démarrer », and 35092 repeats the 4 button "OK". The labels 35110 to 35112 and several messages
// put a space before ":" and "?". Entries 36003 to 36007 start with a tab so they appear indented
// under the 36002 heading.
std::span<const StringEntry> FrenchStrings() {
    // The array converts implicitly to a span sized from its initializer, so entry count needs no
    // separate bookkeeping. 35077 separates its letter groups with newlines, "T", "A", "N", "GA",
    // "GE", so that each group lands on its own line. 35079 aligns five degree marks with runs of
    // spaces that are identical in every language table. Entries 37403 to 37409 and 37411 to 37413
    // are lowercase fragments with no final period, written to complete the reason slot after "%s
    // : " in messages such as 37400 and 37410.
    return kEntries;
}

} // namespace azimbra::strings
