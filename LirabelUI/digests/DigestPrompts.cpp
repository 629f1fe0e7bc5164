// The instructions and request texts of the digest generator, word for word:
// they decide what the listener hears.
#include "LirabelUI/digests/DigestGenerator.h"

#include "LirabelUI/core/ReadingLanguages.h"

namespace {

// The start shared by both script requests. Without an author the text ends in the line break
// after the title, and the callers add a blank line either way. Joining with + rather than arg()
// keeps a "%1" in a title as it stands.
QString titleAndAuthor(const QString &title, const std::optional<QString> &author)
{
    QString text = QStringLiteral("Livre : ") + title + QLatin1Char('\n');
    if (author)
        text += QStringLiteral("Auteur : ") + *author;
    return text;
}

// Both numbers come from the format, so a request asks for the same length whether it is built
// from the text or from notes. arg() fills the lowest marker left, so the words must come before
// the minutes.
QString lengthSentence(DigestFormat format)
{
    return QStringLiteral("Longueur visée : environ %1 mots, soit à peu près %2 minutes à l'oral.")
        .arg(targetWords(format))
        .arg(minutes(format));
}

} // namespace

// The wording scriptSystemPrompt() puts last. The switch has no default, so a compiler can warn
// when a new angle has no case here.
QString DigestGenerator::angleInstruction(DigestAngle angle)
{
    switch (angle) {
    case DigestAngle::faithful:
        return QStringLiteral(
            "Angle : restituer fidèlement ce que dit le livre, dans son ordre et avec ses nuances. "
            "Tu ne prends pas parti et tu ne hiérarchises pas à la place de l'auteur.");
    case DigestAngle::keyIdeas:
        return QStringLiteral(
            "Angle : dégager les idées qui comptent et dire comment s'en servir. Pour chaque idée "
            "importante, tu donnes une manière concrète de l'appliquer. Tu laisses de côté ce qui "
            "ne change rien à la pratique.");
    case DigestAngle::beginner:
        return QStringLiteral(
            "Angle : expliquer à quelqu'un qui ne connaît rien au sujet. Tu définis chaque terme "
            "technique au moment où il apparaît, par une image. Tu préfères un exemple simple à une "
            "formulation exacte mais opaque.");
    case DigestAngle::critical:
        return QStringLiteral(
            "Angle : lecture critique. Tu exposes la thèse, puis ce qui la soutient solidement, "
            "puis ce qui est faible, contestable ou daté. Tu signales ce que l'auteur ne traite pas. "
            "Tu restes honnête : une critique n'est pas un rejet.");
    }
    // Reached only by a value outside the cases above; the system prompt would then end in blank
    // lines and name no angle.
    return {};
}

// Builds the system prompt as a list of lines joined at the end: role and language, writing rules,
// format, angle. An empty QString in the list becomes a blank line between blocks. Title, author
// and text belong to the user prompts.
QString DigestGenerator::scriptSystemPrompt(DigestFormat format, DigestAngle angle, const QString &language)
{
    QStringList lines;
    // The instructions stay in French whatever the script's language. Another language is named,
    // with the order to hold to it even when the book is written in a different one.
    if (ReadingLanguages::sameLanguage(language, QStringLiteral("fr"))) {
        lines << QStringLiteral(
            "Tu écris en français des scripts de podcast destinés à être lus à voix haute par "
            "une voix de synthèse.");
    } else {
        lines << QStringLiteral("Tu écris en ") + ReadingLanguages::labelWithCode(language)
                + QStringLiteral(
                    " des scripts de podcast destinés à être lus à voix haute par une voix de synthèse. "
                    "Tout le script est dans cette langue, même si le livre est écrit dans une autre.");
    }
    lines << QString() << QStringLiteral("Contraintes d'écriture, non négociables :")
          << QStringLiteral("- Des phrases courtes. Une idée par phrase.")
          << QStringLiteral(
                 "- Aucune liste à puces, aucun tiret d'énumération, aucun titre, aucun intertitre, aucun "
                 "gras, aucun markdown.")
          << QStringLiteral("- Pas d'astérisques, pas de parenthèses d'aparté, pas de notes de bas de page.")
          << QStringLiteral(
                 "- Les transitions sont parlées : « on verra ensuite », « revenons un instant sur ».")
          << QStringLiteral(
                 "- Les chiffres s'écrivent en toutes lettres, comme on les dit dans la langue du script, "
                 "pas en chiffres ni avec des symboles.")
          << QStringLiteral(
                 "- Tu ne dis jamais « ce chapitre » ou « cet extrait » : tu racontes, tu n'annotes pas.")
          << QStringLiteral(
                 "- Tu n'inventes rien. Si le texte fourni ne dit pas quelque chose, tu ne le dis pas.")
          << QString();
    // Comes after the ban on lists and headings, because a conversation still needs its "A:" and
    // "B:" at the start of each line.
    if (isConversation(format)) {
        lines << QStringLiteral("Format : une conversation entre deux personnes.")
              << QStringLiteral(
                     "Chaque réplique commence par « A: » ou « B: » en début de ligne, sans autre marque.")
              << QStringLiteral("A mène l'échange et pose les questions. B connaît le livre et répond.")
              << QStringLiteral("Ils se relancent vraiment : B hésite parfois, A demande un exemple.")
              << QStringLiteral("Ce n'est pas un monologue découpé en deux.");
    } else {
        lines << QStringLiteral("Format : une seule voix, qui s'adresse directement à l'auditeur.");
    }
    lines << QString() << angleInstruction(angle);
    return lines.join(QLatin1Char('\n'));
}

// The request for a text sent whole. The text goes last and unchanged, so the instructions stand
// before it however long it is.
QString DigestGenerator::scriptUserPrompt(
    DigestFormat format, const QString &title, const std::optional<QString> &author, const QString &text)
{
    return titleAndAuthor(title, author) + QStringLiteral("\n\nÉcris le script. ") + lengthSentence(format)
        + QStringLiteral(
            "\n\nTu renvoies uniquement le script, sans préambule et sans commentaire sur ton travail."
            "\n\nVoici le texte à traiter :\n\n")
        + text;
}

// The request for a book read as extracts. The notes must be passed in book order: the prompt
// promises that order to the model, and nothing here sorts them.
QString DigestGenerator::notesScriptUserPrompt(
    DigestFormat format, const QString &title, const std::optional<QString> &author, const QStringList &notes)
{
    QStringList blocks;
    blocks.reserve(notes.size());
    // Headings count from 1, so notes[0] follows "Notes de l'extrait 1". arg() runs on the heading
    // before the notes are appended, which leaves a "%1" inside them alone.
    for (qsizetype k = 0; k < notes.size(); ++k)
        blocks << QStringLiteral("--- Notes de l'extrait %1 ---\n").arg(k + 1) + notes[k];
    return titleAndAuthor(title, author)
        + QStringLiteral(
            "\n\nVoici des notes de lecture couvrant le livre dans l'ordre. Écris le script à partir "
            "d'elles.\n\n")
        + lengthSentence(format) + QStringLiteral("\n\nTu renvoies uniquement le script, sans préambule.\n\n")
        + blocks.join(QStringLiteral("\n\n"));
}

// Takes no plan and no language, so the same notes can serve another format or angle. They are
// asked for in French; scriptSystemPrompt() sets the language of the script made from them.
QString DigestGenerator::notesSystemPrompt()
{
    return QStringLiteral(
        "Tu prends des notes de lecture en français, denses et factuelles, sur un extrait de livre.\n\n"
        "- Tu notes les thèses, les arguments, les exemples marquants, les chiffres et les noms.\n"
        "- Tu écris en style télégraphique. Pas de phrases rédigées, pas d'introduction, pas de conclusion.\n"
        "- Tu n'ajoutes aucun commentaire personnel et tu n'inventes rien.\n"
        "- Tu ne cherches pas à être bref si l'extrait est riche : tu cherches à ne rien perdre "
        "d'important.");
}

// The position is written as given, with no 1 added, so the first extract must be passed as 1 to
// agree with the headings of notesScriptUserPrompt(). For 3 and 12 the line reads "Extrait 3 sur
// 12."
QString DigestGenerator::notesUserPrompt(const QString &title, int position, int count, const QString &text)
{
    return QStringLiteral("Livre : ") + title + QStringLiteral("\nExtrait ") + QString::number(position)
        + QStringLiteral(" sur ") + QString::number(count) + QStringLiteral(".\n\n") + text;
}
