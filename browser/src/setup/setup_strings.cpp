/*
 * Holds the installer's texts as constants, in one Russian and one English table that share the
 * order of the Text enum. text() is the single way into the tables; agreement_text(),
 * window_title() and header_subtitle() build longer strings from its results and the product
 * constants. The tables store views of string literals, which live as long as the program, so what
 * text() returns can be kept without copying. The composed strings are owned by their caller.
 * Nothing here remembers a chosen language: it is passed in at each call, so switching it means
 * asking for the texts again.
 */
#include "setup/setup_strings.hpp"

#include <array>

namespace lumra::setup {
namespace {

// One literal made of adjacent pieces, which the compiler joins without adding anything between
// them. Line breaks therefore come only from the "\n" in the text: a single one ends a clause, a
// double one leaves an empty line before the next section. A piece that loses its "\n" would run
// into the following clause. The last clause has none, because agreement_text() adds the spacing
// that follows. The edition number in the heading is typed by hand and does not follow kVersion,
// so the two are changed separately.
constexpr std::string_view kAgreementRu =
    "ПОЛЬЗОВАТЕЛЬСКОЕ СОГЛАШЕНИЕ LUMRA\n"
    "Версия 1.3 от 3 декабря 2026 года\n\n"
    "1. ОБЩИЕ ПОЛОЖЕНИЯ\n"
    "1.1. Соглашение регулирует установку и использование браузера LUMRA.\n"
    "1.2. Устанавливая LUMRA, вы принимаете соглашение полностью.\n"
    "1.3. Если вы не согласны, не устанавливайте программу.\n\n"
    "2. ЛИЦЕНЗИЯ\n"
    "2.1. Вам предоставляется бесплатная неисключительная лицензия на использование LUMRA.\n"
    "2.2. Лицензия не передаёт вам права на товарные знаки LUMRA.\n"
    "2.3. Компоненты третьих лиц распространяются на их собственных условиях.\n\n"
    "3. ИСПОЛЬЗОВАНИЕ ПРОДУКТА\n"
    "3.1. Используйте LUMRA только в рамках закона.\n"
    "3.2. Не изменяйте программу так, чтобы вводить других в заблуждение о её происхождении.\n"
    "3.3. Вы сами отвечаете за сохранность своего компьютера и учётных записей.\n"
    "3.4. LUMRA ставится для текущего пользователя и не требует прав администратора.\n\n"
    "4. ВНЕШНИЕ СЕРВИСЫ И САЙТЫ\n"
    "4.1. Сайты, которые вы открываете, принадлежат их владельцам.\n"
    "4.2. Поиск, перевод, ИИ и прокси работают на условиях своих поставщиков.\n"
    "4.3. LUMRA не отвечает за содержимое чужих сайтов.\n"
    "4.4. Доступность внешних сервисов не гарантируется.\n\n"
    "5. ДАННЫЕ И КОНФИДЕНЦИАЛЬНОСТЬ\n"
    "5.1. История, закладки, пароли и настройки хранятся на вашем компьютере.\n"
    "5.2. Пароли хранятся в зашифрованном виде.\n"
    "5.3. Проверка утечек передаёт только первые пять символов хеша пароля.\n"
    "5.4. Удаление программы не удаляет ваши данные.\n\n"
    "6. РЕКЛАМА, ЗАЩИТА И СКРИПТЫ\n"
    "6.1. Блокировка рекламы работает по спискам правил и может ошибаться.\n"
    "6.2. Пользовательские скрипты вы устанавливаете на свой риск.\n"
    "6.3. Защита сайтов не заменяет осторожности.\n\n"
    "7. ОБНОВЛЕНИЯ\n"
    "7.1. LUMRA может сообщать о новых версиях.\n"
    "7.2. Установка обновлений остаётся вашим решением.\n"
    "7.3. Новая версия может менять функции программы.\n\n"
    "8. ОТКАЗ ОТ ГАРАНТИЙ\n"
    "8.1. LUMRA предоставляется «как есть».\n"
    "8.2. Не гарантируется, что программа работает без ошибок.\n"
    "8.3. Не гарантируется пригодность для конкретной цели.\n\n"
    "9. ОГРАНИЧЕНИЕ ОТВЕТСТВЕННОСТИ\n"
    "9.1. Авторы не отвечают за косвенные убытки.\n"
    "9.2. Авторы не отвечают за потерю данных.\n"
    "9.3. Ответственность ограничена пределами, допустимыми законом.\n\n"
    "10. ПРЕКРАЩЕНИЕ\n"
    "10.1. Вы можете прекратить использование в любой момент, удалив программу.\n"
    "10.2. Лицензия прекращается при нарушении соглашения.\n"
    "10.3. Разделы об ответственности действуют и после прекращения.\n\n"
    "11. ИЗМЕНЕНИЯ СОГЛАШЕНИЯ\n"
    "11.1. Соглашение может обновляться вместе с программой.\n"
    "11.2. Новая редакция действует с момента установки новой версии.\n"
    "11.3. Продолжая пользоваться LUMRA, вы принимаете новую редакцию.\n\n"
    "12. ПРИМЕНИМОЕ ПРАВО И СПОРЫ\n"
    "12.1. К соглашению применяется право страны пользователя, если закон не требует иного.\n"
    "12.2. Споры решаются сначала переговорами.\n"
    "12.3. Недействительность одного пункта не отменяет остальные.\n\n"
    "13. КОНТАКТЫ\n"
    "13.1. Вопросы и сообщения об ошибках: support@lumra.local.\n"
    "13.2. Ответ даётся в разумный срок.\n"
    "13.3. Сообщения об уязвимостях: security@lumra.local.\n"
    "13.4. Язык переписки — русский или английский.";

// The same thirteen sections with the same clause numbers as the Russian text, so that a reference
// such as 5.4 means the same in both languages; a clause added to one has to be added to the
// other. Several clauses describe how the program behaves, for example that uninstalling leaves
// the user's data in place. Changing such behaviour means changing the wording here and in the
// Russian text as well.
constexpr std::string_view kAgreementEn =
    "LUMRA USER AGREEMENT\n"
    "Version 1.3, dated December 3, 2026\n\n"
    "1. GENERAL\n"
    "1.1. This agreement governs installing and using the LUMRA browser.\n"
    "1.2. By installing LUMRA you accept this agreement in full.\n"
    "1.3. If you do not agree, do not install the program.\n\n"
    "2. LICENCE\n"
    "2.1. You receive a free, non-exclusive licence to use LUMRA.\n"
    "2.2. The licence grants no rights to the LUMRA trademarks.\n"
    "2.3. Third-party components come under their own terms.\n\n"
    "3. USE OF THE PRODUCT\n"
    "3.1. Use LUMRA only within the law.\n"
    "3.2. Do not alter the program so as to mislead others about its origin.\n"
    "3.3. You are responsible for the safety of your computer and accounts.\n"
    "3.4. LUMRA installs for the current user and needs no administrator rights.\n\n"
    "4. EXTERNAL SERVICES AND SITES\n"
    "4.1. The sites you open belong to their owners.\n"
    "4.2. Search, translation, AI and proxies work under their providers' terms.\n"
    "4.3. LUMRA is not responsible for the content of other sites.\n"
    "4.4. The availability of external services is not guaranteed.\n\n"
    "5. DATA AND PRIVACY\n"
    "5.1. History, bookmarks, passwords and settings are kept on your computer.\n"
    "5.2. Passwords are stored encrypted.\n"
    "5.3. The breach check sends only the first five characters of a password's hash.\n"
    "5.4. Uninstalling the program does not delete your data.\n\n"
    "6. ADS, PROTECTION AND SCRIPTS\n"
    "6.1. Ad blocking follows rule lists and can make mistakes.\n"
    "6.2. You install user scripts at your own risk.\n"
    "6.3. Site protection does not replace caution.\n\n"
    "7. UPDATES\n"
    "7.1. LUMRA may tell you about new versions.\n"
    "7.2. Installing updates remains your decision.\n"
    "7.3. A new version may change the program's features.\n\n"
    "8. DISCLAIMER OF WARRANTIES\n"
    "8.1. LUMRA is provided \"as is\".\n"
    "8.2. There is no guarantee that the program works without errors.\n"
    "8.3. There is no guarantee of fitness for a particular purpose.\n\n"
    "9. LIMITATION OF LIABILITY\n"
    "9.1. The authors are not liable for indirect damages.\n"
    "9.2. The authors are not liable for lost data.\n"
    "9.3. Liability is limited to the extent the law allows.\n\n"
    "10. TERMINATION\n"
    "10.1. You may stop using LUMRA at any time by uninstalling it.\n"
    "10.2. The licence ends if you break this agreement.\n"
    "10.3. The sections on liability survive termination.\n\n"
    "11. CHANGES TO THE AGREEMENT\n"
    "11.1. This agreement may be updated together with the program.\n"
    "11.2. A new edition applies from the installation of a new version.\n"
    "11.3. By continuing to use LUMRA you accept the new edition.\n\n"
    "12. APPLICABLE LAW AND DISPUTES\n"
    "12.1. The law of the user's country applies unless the law demands otherwise.\n"
    "12.2. Disputes are first settled by negotiation.\n"
    "12.3. An invalid clause does not void the others.\n\n"
    "13. CONTACTS\n"
    "13.1. Questions and bug reports: support@lumra.local.\n"
    "13.2. Answers come within a reasonable time.\n"
    "13.3. Vulnerability reports: security@lumra.local.\n"
    "13.4. Correspondence in Russian or English.";

// Kept apart from the agreement because it has its own heading and its own numbering from 1, and
// its own entry in the tables. The reader still sees both in one box, where this text comes
// second. Clause 1.3 gives the agreement precedence, so a rule changed here should not contradict
// one there.
constexpr std::string_view kPolicyRu =
    "ПОЛИТИКА ИСПОЛЬЗОВАНИЯ LUMRA\n"
    "Версия 1.3 от 3 декабря 2026 года\n\n"
    "1. НАЗНАЧЕНИЕ\n"
    "1.1. Политика описывает допустимое использование LUMRA.\n"
    "1.2. Она дополняет пользовательское соглашение.\n"
    "1.3. При расхождении действует соглашение.\n\n"
    "2. РАЗРЕШЁННОЕ ИСПОЛЬЗОВАНИЕ\n"
    "2.1. Просмотр сайтов, работа, учёба и отдых.\n"
    "2.2. Настройка программы под себя.\n"
    "2.3. Использование на любом числе своих компьютеров.\n\n"
    "3. ЗАПРЕЩЕНО\n"
    "3.1. Атаки на сайты и сервисы.\n"
    "3.2. Распространение вредоносных программ.\n"
    "3.3. Обход ограничений сервисов в нарушение их условий.\n"
    "3.4. Сбор чужих данных без разрешения.\n\n"
    "4. ДАННЫЕ И СЕКРЕТЫ\n"
    "4.1. Не передавайте свой мастер-пароль другим.\n"
    "4.2. Делайте резервные копии важных данных.\n"
    "4.3. Ключи доступа к сервисам храните бережно.\n\n"
    "5. ИИ, ПЕРЕВОД И WARP\n"
    "5.1. Ответы ИИ могут быть неточными.\n"
    "5.2. Перевод выполняется внешним сервисом.\n"
    "5.3. WARP и прокси работают по правилам их поставщиков.\n\n"
    "6. ОТВЕТСТВЕННОСТЬ\n"
    "6.1. Вы отвечаете за свои действия в сети.\n"
    "6.2. Нарушение политики может привести к прекращению лицензии.\n"
    "6.3. Авторы не контролируют действия пользователей.\n\n"
    "7. ИЗМЕНЕНИЯ\n"
    "7.1. Политика может меняться вместе с программой.\n"
    "7.2. Актуальная редакция поставляется с каждой версией.\n"
    "7.3. Изменения не имеют обратной силы.";

// Mirrors the Russian policy section by section, seven in all. Like the agreement it ends without
// a line break, and here nothing is added after it, so the text box ends on the last clause.
constexpr std::string_view kPolicyEn =
    "LUMRA USAGE POLICY\n"
    "Version 1.3, dated December 3, 2026\n\n"
    "1. PURPOSE\n"
    "1.1. This policy describes the acceptable use of LUMRA.\n"
    "1.2. It supplements the user agreement.\n"
    "1.3. Where they differ, the agreement prevails.\n\n"
    "2. PERMITTED USE\n"
    "2.1. Browsing sites for work, study and leisure.\n"
    "2.2. Adjusting the program to your liking.\n"
    "2.3. Using it on any number of your own computers.\n\n"
    "3. PROHIBITED\n"
    "3.1. Attacks on sites and services.\n"
    "3.2. Spreading malicious software.\n"
    "3.3. Evading the limits of services against their terms.\n"
    "3.4. Collecting other people's data without permission.\n\n"
    "4. DATA AND SECRETS\n"
    "4.1. Do not share your master password.\n"
    "4.2. Back up important data.\n"
    "4.3. Keep service access keys safe.\n\n"
    "5. AI, TRANSLATION AND WARP\n"
    "5.1. AI answers can be inaccurate.\n"
    "5.2. Translation is done by an external service.\n"
    "5.3. WARP and proxies work under their providers' rules.\n\n"
    "6. RESPONSIBILITY\n"
    "6.1. You are responsible for your actions online.\n"
    "6.2. Breaking this policy may end the licence.\n"
    "6.3. The authors do not control what users do.\n\n"
    "7. CHANGES\n"
    "7.1. This policy may change together with the program.\n"
    "7.2. The current edition ships with every version.\n"
    "7.3. Changes do not apply retroactively.";

// count_ stands last in the enum, so its value is the number of texts: 32, for the indexes 0 to
// 31. It has to stay last, as an entry placed after it would fall outside both tables. The tables
// take this as their explicit size. A surplus string then fails to compile, but a missing one does
// not: the array is filled up with empty views, and the strings after the gap each move to the
// wrong index.
constexpr int kCount = static_cast<int>(Text::count_);

// Russian first, as the installer starts in Russian.
constexpr std::array<std::string_view, kCount> kRussian = {
    "установка",
    "Установка LUMRA",
    "Версия",
    "браузер для Linux",
    "ПОЛЬЗОВАТЕЛЬСКОЕ СОГЛАШЕНИЕ И ПОЛИТИКА",
    "ПАПКА УСТАНОВКИ",
    "Я принимаю пользовательское соглашение и политику использования",
    "Установить",
    "Отмена",
    "Обзор…",
    "Выберите папку для установки LUMRA",
    "Тёмная",
    "Светлая",
    "Отметьте галочку, чтобы продолжить.",
    "Укажите папку установки.",
    "Нужен полный путь, например ~/Programs/LUMRA.",
    "Путь не должен содержать «..».",
    "Выберите отдельную папку, а не корень диска.",
    "По этому пути уже есть файл.",
    "Папка не пустая. Выберите отдельную папку для LUMRA.",
    "Не удалось создать папку: ",
    "Нет доступа на запись: ",
    kAgreementRu,
    kPolicyRu,
    "Не найдена библиотека WebKitGTK (libwebkit2gtk-4.1.so.0).\n\nLUMRA работает поверх неё. "
    "Установите её пакетным менеджером (бесплатно, один раз):\n\nsudo apt install libwebkit2gtk-4.1-0\n\n"
    "Установка LUMRA продолжится.",
    "Установка не удалась:\n\n",
    "Не удалось установить LUMRA:\n\n",
    "Не удалось запустить установщик.",
    "Не удалось открыть окно соглашения.",
    "LUMRA удалён",
    "Не удалось определить папку установки LUMRA. Удаление отменено.",
    "В папке {} не найдены файлы LUMRA.\nУдаление отменено, чтобы не стереть чужие файлы.",
};

// Must match the Russian table entry for entry, since only the position ties a string to its Text
// value. The WebKitGTK message is a single entry in several pieces; a comma between them would
// shift all that follows. Some endings belong to the text: "Could not create the folder: " and
// "Installation failed:\n\n" leave room for a detail to be appended. The last entry holds a "{}"
// for the folder, which text() returns as it is, so the code that shows the message has to fill it
// in. Both languages need that same placeholder.
constexpr std::array<std::string_view, kCount> kEnglish = {
    "Setup",
    "Install LUMRA",
    "Version",
    "browser for Linux",
    "USER AGREEMENT AND POLICY",
    "INSTALL FOLDER",
    "I accept the user agreement and usage policy",
    "Install",
    "Cancel",
    "Browse…",
    "Choose a folder for LUMRA",
    "Dark",
    "Light",
    "Tick the checkbox to continue.",
    "Choose an install folder.",
    "Enter a full path, for example ~/Programs/LUMRA.",
    "The path must not contain \"..\".",
    "Choose a dedicated folder, not a drive root.",
    "A file already exists at this path.",
    "The folder is not empty. Choose a dedicated folder for LUMRA.",
    "Could not create the folder: ",
    "No write access: ",
    kAgreementEn,
    kPolicyEn,
    "Could not find the WebKitGTK library (libwebkit2gtk-4.1.so.0).\n\nLUMRA runs on it. "
    "Please install it with your package manager (free, once):\n\nsudo apt install libwebkit2gtk-4.1-0\n\n"
    "LUMRA setup will continue.",
    "Installation failed:\n\n",
    "Could not install LUMRA:\n\n",
    "Could not start the installer.",
    "Could not open the agreement window.",
    "LUMRA has been removed",
    "Could not find the LUMRA install folder. Uninstall cancelled.",
    "No LUMRA files found in {}.\nUninstall cancelled to avoid deleting other files.",
};

}  // namespace

// Never fails: a value outside the enum's range gives an empty view. The view's length counts
// UTF-8 bytes, not characters, so a Russian word of nine letters such as "установка" has size 18.
std::string_view text(Language language, Text which) {
  // Bound by reference, so the array is not copied at each call. A language value other than
  // english falls to the Russian table.
  const auto& table = language == Language::english ? kEnglish : kRussian;
  const int index = static_cast<int>(which);
  // Text has int as its underlying type, so a cast can carry a negative number or one that is too
  // large, and std::array's operator[] does not check. With count_ itself the index is 32, which
  // is not below kCount, and the result is empty.
  return index >= 0 && index < kCount ? table[static_cast<std::size_t>(index)] : std::string_view{};
}

// Both halves are fetched with the same language, so the box cannot mix the two. The result is
// built anew at each call and owns its characters, unlike the views it is made from.
std::string agreement_text(Language language) {
  std::string out(text(language, Text::agreement));
  // The agreement ends without a line break, so the first "\n" ends its last clause and the second
  // makes the empty line. The same pair after the hyphens sets off the policy's heading.
  out += "\n\n";
  out += std::string(72, '-');
  out += "\n\n";
  out += text(language, Text::policy);
  return out;
}

// The setup word comes last, after a dash, which is why the Russian entry is in lower case: "LUMRA
// 1.3.2 — установка". The name and number are the same in both languages.
std::string window_title(Language language) {
  // Each view is turned into a std::string first, because joining a string and a string_view with
  // + is not available before C++26.
  return std::string(kProductName) + " " + std::string(kVersion) + " — " + std::string(text(language, Text::setup));
}

// The table holds only the word for "version"; the number is put in here, so a release changes
// kVersion and leaves the translations alone. In Russian this gives "Версия 1.3.2 · браузер для
// Linux".
std::string header_subtitle(Language language) {
  return std::string(text(language, Text::version_word)) + " " + std::string(kVersion) + " · " +
         std::string(text(language, Text::for_platform));
}

}  // namespace lumra::setup
