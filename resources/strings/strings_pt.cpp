// Portuguese user-interface texts, language 0x0016.
#include "strings/StringTables.h"

namespace azimbra::strings {
namespace {

// Pairs each numeric text id with its Portuguese text as a char16_t literal, in ascending id
// order, with the same ids as the other language tables. The compiler joins adjacent literals into
// one string, so spaces at the splits are part of the text. Placeholders must keep their count,
// order and type in every language. For example, 35086 takes one %s before the degree sign, 36001
// takes one %d, and 36003 takes a %.4f while 36004 to 36007 take %.3f. Each of 36003 to 36007
// starts with a tab so it is indented under the 36002 heading.
constexpr StringEntry kEntries[] = {
    {4, u"OK"},
    {5, u"Cancelar"},
    {101, u"Configurações de comunicação serial"},
    {102, u"Config. de comunicação"},
    {103, u"Porta COM"},
    {104, u"Taxa (baud)"},
    {105, u"Bits de dados"},
    {106, u"Paridade"},
    {107, u"Bits de parada"},
    {35004, u"Aviso"},
    {35022, u"Nenhuma"},
    {35023, u"Par"},
    {35024, u"Ímpar"},
    {35025, u"Marca"},
    {35026, u"Espaço"},
    {35028, u"A porta de comunicação serial selecionada NÃO está disponível!"},
    {35029, u"Erro de comunicação"},
    {35032, u"Erro"},
    {35056, u"Calibração da bússola"},
    {35057, u"Fechar"},
    {35074, u"Instruções: gire o instrumento até que todas as barras vermelhas tenham sido "
            u"substituídas.\nQuanto mais verde a barra, melhores os dados.  Se as barras não "
            u"estiverem verdes, gire mais devagar."},
    {35075, u"Iniciar calibração"},
    {35076, u"Encerrar ciclo"},
    {35077, u"A\nR\nFA\nGE\nM"},
    {35078, u"RUMO"},
    {35079,
     u"0°                   90°                 180°                270°                360°"},
    {35080, u"Parar calibração"},
    {35081, u"É preciso completar pelo menos uma volta de 360° antes de calibrar!  A coleta de "
            u"amostras continua ..."},
    {35082, u"Falha ao definir os dados de calibração!"},
    {35083, u"Falha ao obter os dados de calibração!  Pare a calibração se estiver em andamento."},
    {35084, u"Esta calibração (%.2f°) é pior do que a salva (%.2f°).  Tem certeza de que deseja "
            u"substituí-la?"},
    {35085, u"Calibração do campo magnético"},
    {35086, u"Calibração concluída.  Erro de calibração calculado = %s°"},
    {35087, u"Os dados de calibração do sensor ainda não foram carregados.  Eles são necessários "
            u"para calcular os novos coeficientes."},
    {35088, u"Erro de inversão de matriz ao calcular as perturbações do campo magnético.  A "
            u"calibração será interrompida.  Tente amostrar mais orientações."},
    {35089, u"Erro de inversão de matriz ao calcular os novos coeficientes de calibração.  A "
            u"calibração será interrompida.\nVerifique se os dados de calibração foram carregados "
            u"do instrumento para o terminal binário."},
    {35090, u"Falha de convergência ao calcular as perturbações do campo magnético.  A calibração "
            u"será interrompida.  Tente amostrar mais orientações."},
    {35091, u"Código de resultado desconhecido durante a calibração: %d."},
    {35092, u"Coleta de dados de calibração concluída.  Pressione OK para iniciar a coleta das "
            u"amostras de verificação."},
    {35093, u"FALHA AO SALVAR!! [%d,%d,%d,%d,%d,%d]"},
    {35094, u"A bússola não foi calibrada com sucesso.  Isso pode levar a resultados incorretos.  "
            u"Tem certeza de que deseja parar?"},
    {35095, u"Não conectado!"},
    {35098, u"O erro de %s° da calibração excede o erro máximo recomendado de %s°.  Tem certeza de "
            u"que deseja substituí-la?"},
    {35099, u"Instruções: gire e incline o instrumento para cima e para baixo até substituir todos "
            u"os quadrados vermelhos.\nQuanto mais verde o quadrado, melhores os dados.  Se não "
            u"estiverem verdes, gire mais devagar."},
    {35102, u"Não"},
    {35103, u"Sim"},
    {35110, u"Rumo:"},
    {35111, u"Arfagem:"},
    {35112, u"Rolagem:"},
    {35113, u"RUIM"},
    {35115, u"Inclinação?"},
    {35118, u"Padrão de fábrica"},
    {35119, u"A bússola foi redefinida para os padrões de fábrica com sucesso!"},
    {35120, u"Erro ao tentar redefinir a bússola para os padrões de fábrica!"},
    {36000, u"Dados da calibração anterior:"},
    {36001, u"Nº de grupos de amostras: %d"},
    {36002, u"Coef. de erro de rumo (nivelado)"},
    {36003, u"\tDeslocamento: %.4f"},
    {36004, u"\tUm ciclo: %.3f"},
    {36005, u"\tDois ciclos: %.3f"},
    {36006, u"\tFase de um ciclo: %.3f"},
    {36007, u"\tFase de dois ciclos: %.3f"},
    {36008, u"Ângulo de inclinação magnética: %.3f"},
    {36009, u"Erro de rumo típico: < %.3f°"},
    {36010, u"Soma vetorial dos erros de ciclo simples e duplo: %.3f°"},
    {36011, u"Nova calibração com erro típico de %.3f° salva"},
    {36012, u"Dados desta tentativa de calibração:"},
    {36013, u"Esta calibração NÃO foi salva"},
    {36014, u"Dados da calibração em uso:"},
    {37000, u"Giros nivelados não conseguem medir um desvio constante do rumo nem o erro de rumo com o instrumento inclinado. A nova calibração giraria cada rumo em %s° em relação à calibração do instrumento, e as amostras desta sessão não mostram se isso está correto.\n\nPara uma calibração precisa, selecione \"Inclinação?\" Sim e gire o instrumento também com a proa para cima e para baixo.\n\nSalvar esta calibração mesmo assim?"},
    {37001, u"Foram amostrados apenas giros nivelados: o desvio constante do rumo e o erro de rumo com o instrumento inclinado não foram medidos. Para uma calibração precisa, selecione \"Inclinação?\" Sim e gire o instrumento também com a proa para cima e para baixo."},
    {37002, u"O cálculo da nova calibração falhou numericamente: as amostras levaram a valores com os quais o ajuste não consegue trabalhar. A calibração foi interrompida; o instrumento mantém sua calibração.\nPressione Iniciar calibração e gire o instrumento de novo, lenta e uniformemente, por todos os rumos."},
    {37003, u"O instrumento mantém sua calibração anterior: ela voltou a estar em uso e salva."},
    {37004, u"O instrumento não confirmou que sua calibração anterior voltou a estar em uso: sua calibração é desconhecida. Verifique a conexão e calibre novamente antes de medir."},
    {37100, u"Comunicando com o instrumento, aguarde ..."},
    {37101, u"Restaurar a calibração de fábrica da bússola?  A calibração de campo agora "
            u"guardada no instrumento será perdida."},
    {37102, u"Coletando amostras de calibração: continue girando até não restar vermelho."},
    {37103, u"Coletando amostras de verificação com a nova calibração: continue girando até não "
            u"restar vermelho."},
    {37104, u"O instrumento não está respondendo.  Verifique a alimentação e o cabo; a exibição "
            u"é retomada assim que as amostras voltarem a chegar."},
    {37105, u"Detectando ..."},
    {37106, u"A porta serial está aberta, mas o instrumento não responde.  Verifique se ele "
            u"está ligado e conectado a esta porta."},
    {37200, u"Não é possível abrir COM%d"},
    {37201, u"Não é possível abrir nem criar o arquivo %s"},
    {37202, u"O arquivo %s é somente leitura.  Os resultados não serão salvos. Deseja continuar?"},
    {37203, u"Nenhuma bússola detectada!"},
    {37204, u"Tipo de bússola não suportado"},
    {37205, u"Exceção lançada em %s()!!!"},
    {37206, u"Exceção lançada em %s()"},
    {37207, u"A conexão com o instrumento foi perdida. Verifique o cabo ou o adaptador USB e "
            u"pressione “Iniciar calibração” novamente."},
    {37208, u"Salvar resultados como"},
    {37209, u"Arquivos de texto (*.txt)"},
    {37210, u"Sem dados"},
    {37211, u"Melhores dados"},
    {37400, u"Não foi possível registar os resultados no ficheiro de medição %s: %s.\nForam acrescentados a %s em vez disso."},
    {37401, u"Não foi possível registar os resultados no ficheiro de medição %s: %s.\nTambém não foi possível acrescentá-los a %s e não estão guardados em nenhum ficheiro."},
    {37402, u"Os resultados foram acrescentados a %s em vez disso."},
    {37403, u"não tem nenhum elemento Project"},
    {37404, u"não tem nenhum elemento Site_Discharge após o qual colocar a secção QA/QC"},
    {37405, u"está guardado numa forma que não pode ser alterada com segurança (UTF-16, uma codificação não suportada, um DOCTYPE com subconjunto interno ou XML mal formado)"},
    {37406, u"outro programa alterava-o continuamente"},
    {37407, u"outra cópia deste programa mantinha-o bloqueado"},
    {37408, u"não foi possível escrevê-lo (disco cheio ou sem permissão); está inalterado"},
    {37409, u"não existe ou não é um ficheiro de medição"},
    {37410, u"O ficheiro de dados e o texto de resultados desta calibração não foram escritos; os ficheiros da calibração anterior estão inalterados.\n%s: %s\n%s: %s"},
    {37411, u"não foi possível escrever o ficheiro (disco cheio ou sem permissão)"},
    {37412, u"o registo de calibração contém um valor que não é um número"},
    {37413, u"não escrito porque não foi possível escrever o ficheiro que o acompanha"},
};

} // namespace

// Returns a read-only view of the whole Portuguese table, valid for the program's lifetime because
// kEntries has static storage. Some messages name buttons and labels defined elsewhere in this
// table and must change with them. 37002 and 37207 name the 35075 button "Iniciar calibração",
// 37000 and 37001 quote the 35115 label "Inclinação?", and 35092 names the 4 button "OK". Entries
// 37403 to 37409 and 37411 to 37413 are lowercase fragments with no final period. They are meant
// to fill the reason slot after "%s: " in messages such as 37400, 37401 and 37410.
std::span<const StringEntry> PortugueseStrings() {
    // The array converts implicitly to a span whose length comes from the initializer, so the
    // table needs no separate count when entries change. 35077 splits its vertical label into
    // letter groups with newlines, "A", "R", "FA", "GE", "M", so that each group shows on its own
    // line. 35079 keeps the same space-aligned degree scale as the other tables, so its spacing
    // should be left unchanged.
    return kEntries;
}

} // namespace azimbra::strings
