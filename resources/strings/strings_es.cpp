// Spanish user-interface texts, language 0x000A.
#include "strings/StringTables.h"

namespace azimbra::strings {
namespace {

// Pairs each numeric text id with its Spanish text as a UTF-16 literal. The u prefix makes each
// literal a char16_t string, so ñ, ¿ and ° each take one code unit. Ids run in ascending order,
// and the same ids appear in the French, Hungarian and Portuguese tables. The compiler joins
// adjacent literals into one string, so a space left at a split, as in "si está en " followed by
// "curso.", is part of the text. Placeholders must keep their count, order and type. For example,
// 35084 takes two %.2f values, this calibration and then the saved one, and 35093 takes six %d
// values.
constexpr StringEntry kEntries[] = {
    {4, u"Aceptar"},
    {5, u"Cancelar"},
    {101, u"Configuración de comunicación serie"},
    {102, u"Config. de comunicación"},
    {103, u"Puerto COM"},
    {104, u"Baudios"},
    {105, u"Bits de datos"},
    {106, u"Paridad"},
    {107, u"Bits de parada"},
    {35004, u"Advertencia"},
    {35022, u"Ninguna"},
    {35023, u"Par"},
    {35024, u"Impar"},
    {35025, u"Marca"},
    {35026, u"Espacio"},
    {35028, u"¡El puerto de comunicaciones serie seleccionado NO está disponible!"},
    {35029, u"Error de comunicaciones"},
    {35032, u"Error"},
    {35056, u"Calibración de la brújula"},
    {35057, u"Cerrar"},
    {35074,
     u"Instrucciones: gire el instrumento hasta sustituir todas las barras rojas.\nCuanto más "
     u"verde la barra, mejores los datos.  Si sus barras no son verdes, gire más despacio."},
    {35075, u"Calibrar"},
    {35076, u"Fin de ciclo"},
    {35077, u"CA\nBE\nCE\nO\n"},
    {35078, u"RUMBO"},
    {35079,
     u"0°                   90°                 180°                270°                360°"},
    {35080, u"Detener"},
    {35081, u"¡Debe completar al menos una vuelta de 360° antes de poder calibrar!  Se continúa "
            u"con la toma de muestras ..."},
    {35082, u"¡No se pudieron establecer los datos de calibración!"},
    {35083, u"¡No se pudieron obtener los datos de calibración!  Detenga la calibración si está en "
            u"curso."},
    {35084, u"Esta calibración (%.2f°) es peor que la guardada (%.2f°).  ¿Seguro que desea "
            u"sobrescribirla?"},
    {35085, u"Calibración del campo magnético"},
    {35086, u"Calibración finalizada.  Error de calibración calculado = %s°"},
    {35087, u"Aún no se han cargado los datos de calibración del sensor.  Son necesarios para "
            u"calcular los nuevos coeficientes."},
    {35088, u"Error de inversión de matriz al calcular las perturbaciones del campo magnético.  Se "
            u"detiene la calibración.  Intente muestrear más orientaciones."},
    {35089, u"Error de inversión de matriz al calcular los nuevos coeficientes de calibración.  Se "
            u"detiene la calibración.\nAsegúrese de que los datos de calibración se hayan cargado "
            u"del instrumento al terminal binario."},
    {35090, u"No se logró la convergencia al calcular las perturbaciones del campo magnético.  Se "
            u"detiene la calibración.  Intente muestrear más orientaciones."},
    {35091, u"Código de resultado desconocido durante la calibración: %d."},
    {35092, u"Toma de datos de calibración finalizada.  Pulse Aceptar para empezar a tomar las "
            u"muestras de verificación."},
    {35093, u"¡¡ERROR AL GUARDAR!! [%d,%d,%d,%d,%d,%d]"},
    {35094, u"La brújula no se ha calibrado correctamente.  Esto puede dar lugar a resultados "
            u"erróneos.  ¿Seguro que desea detener la calibración?"},
    {35095, u"¡No conectado!"},
    {35098, u"El error de %s° de la calibración supera el error máximo recomendado de %s°.  "
            u"¿Seguro que desea sobrescribirla?"},
    {35099, u"Instrucciones: gire e incline el instrumento arriba y abajo hasta sustituir todos "
            u"los cuadrados rojos.\nCuanto más verde el cuadrado, mejores los datos.  Si sus "
            u"cuadrados no son verdes, gire más despacio."},
    {35102, u"No"},
    {35103, u"Sí"},
    {35110, u"Rumbo:"},
    {35111, u"Cabeceo:"},
    {35112, u"Balanceo:"},
    {35113, u"ERROR"},
    {35115, u"¿Inclinación?"},
    {35118, u"Valores de fábrica"},
    {35119, u"¡La brújula se ha restablecido correctamente a los valores de fábrica!"},
    {35120, u"¡Error al intentar restablecer la brújula a los valores de fábrica!"},
    {36000, u"Datos de la calibración anterior:"},
    {36001, u"N.º de grupos de muestras: %d"},
    {36002, u"Coef. de error de rumbo (nivelado)"},
    {36003, u"\tDesplazamiento: %.4f"},
    {36004, u"\tUn ciclo: %.3f"},
    {36005, u"\tDos ciclos: %.3f"},
    {36006, u"\tFase de un ciclo: %.3f"},
    {36007, u"\tFase de dos ciclos: %.3f"},
    {36008, u"Ángulo de inclinación magnética: %.3f"},
    {36009, u"Error de rumbo típico: < %.3f°"},
    {36010, u"Suma vectorial de los errores de ciclo simple y doble: %.3f°"},
    {36011, u"Nueva calibración con error típico de %.3f° guardada"},
    {36012, u"Datos de este intento de calibración:"},
    {36013, u"Esta calibración NO se ha guardado"},
    {36014, u"Datos de la calibración en uso:"},
    {37000, u"Los giros nivelados no pueden medir un desvío constante del rumbo ni el error de rumbo con el instrumento inclinado. La nueva calibración giraría cada rumbo %s° respecto a la calibración del instrumento, y las muestras de esta sesión no pueden mostrar si eso es correcto.\n\nPara una calibración precisa, seleccione \"¿Inclinación?\" Sí y gire el instrumento también con la proa hacia arriba y hacia abajo.\n\n¿Guardar esta calibración de todos modos?"},
    {37001, u"Solo se tomaron muestras con giros nivelados: no se midieron el desvío constante del rumbo ni el error de rumbo con el instrumento inclinado. Para una calibración precisa, seleccione \"¿Inclinación?\" Sí y gire el instrumento también con la proa hacia arriba y hacia abajo."},
    {37002, u"El cálculo de la nueva calibración falló numéricamente: las muestras dieron valores con los que el ajuste no puede trabajar. Se detiene la calibración; el instrumento conserva su calibración.\nPulse Iniciar calibración y gire de nuevo el instrumento, lenta y uniformemente, por todos los rumbos."},
    {37003, u"El instrumento conserva su calibración anterior: vuelve a estar en uso y guardada."},
    {37004, u"El instrumento no confirmó que su calibración anterior vuelva a estar en uso: su calibración es desconocida. Compruebe la conexión y calibre de nuevo antes de medir."},
    {37100, u"Comunicando con el instrumento, espere ..."},
    {37101, u"¿Restablecer la calibración de fábrica de la brújula?  Se perderá la calibración "
            u"de campo guardada ahora en el instrumento."},
    {37102, u"Tomando muestras de calibración: siga girando hasta que no quede rojo."},
    {37103, u"Tomando muestras de verificación con la nueva calibración: siga girando hasta que "
            u"no quede rojo."},
    {37104, u"El instrumento no responde.  Compruebe la alimentación y el cable; la indicación "
            u"se reanuda en cuanto vuelvan a llegar muestras."},
    {37105, u"Detectando ..."},
    {37106, u"El puerto serie está abierto, pero el instrumento no responde.  Compruebe que "
            u"esté encendido y conectado a este puerto."},
    {37200, u"No se puede abrir COM%d"},
    {37201, u"No se puede abrir ni crear el archivo %s"},
    {37202,
     u"El archivo %s es de solo lectura.  Los resultados no se guardarán. ¿Desea continuar?"},
    {37203, u"¡No se detectó ninguna brújula!"},
    {37204, u"Tipo de brújula no compatible"},
    {37205, u"Excepción en %s()!!!"},
    {37206, u"Excepción en %s()"},
    {37207, u"Se perdió la conexión con el instrumento. Compruebe el cable o el adaptador USB y "
            u"pulse de nuevo «Calibrar»."},
    {37208, u"Guardar resultados como"},
    {37209, u"Archivos de texto (*.txt)"},
    {37210, u"Sin datos"},
    {37211, u"Mejores datos"},
    {37400, u"No se pudieron introducir los resultados en el archivo de medición %s: %s.\nSe han añadido a %s en su lugar."},
    {37401, u"No se pudieron introducir los resultados en el archivo de medición %s: %s.\nTampoco se pudieron añadir a %s y no están guardados en ningún archivo."},
    {37402, u"Los resultados se han añadido a %s en su lugar."},
    {37403, u"no tiene ningún elemento Project"},
    {37404, u"no tiene ningún elemento Site_Discharge tras el que colocar la sección QA/QC"},
    {37405, u"está guardado en una forma que no se puede modificar con seguridad (UTF-16, una codificación no admitida, un DOCTYPE con subconjunto interno o XML mal formado)"},
    {37406, u"otro programa lo modificaba continuamente"},
    {37407, u"otra copia de este programa lo mantenía bloqueado"},
    {37408, u"no se pudo escribir (disco lleno o sin permiso); no ha cambiado"},
    {37409, u"no existe o no es un archivo de medición"},
    {37410, u"No se escribieron el archivo de datos ni el texto de resultados de esta calibración; los archivos de la calibración anterior no han cambiado.\n%s: %s\n%s: %s"},
    {37411, u"no se pudo escribir el archivo (disco lleno o sin permiso)"},
    {37412, u"el registro de calibración contiene un valor que no es un número"},
    {37413, u"no se escribió porque no se pudo escribir su archivo complementario"},
};

} // namespace

// Returns a read-only view of the whole Spanish table. kEntries has static storage, so the span
// stays valid for the whole run. Some entries quote others and must be edited together. 37000 and
// 37001 quote the 35115 label "¿Inclinación?", 37207 quotes the 35075 button «Calibrar», and 35092
// names the 4 button "Aceptar". Entries 37403 to 37409 and 37411 to 37413 are lowercase fragments
// with no final period. They are shaped to fill a "%s: %s" slot, such as the one in 37400 or the
// pairs in 37410.
std::span<const StringEntry> SpanishStrings() {
    // The array converts implicitly to a span whose length comes from the initializer, so adding
    // or removing an entry needs no separate count. Two entries depend on layout. 35079 uses runs
    // of spaces to line up five degree marks under a scale. 35077 puts a newline between letter
    // groups so that each group shows on its own line, and it ends with one extra newline.
    // Changing the spacing in 35079 or the newlines in 35077 moves the text on screen.
    return kEntries;
}

} // namespace azimbra::strings
