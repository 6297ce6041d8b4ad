// The control-file reader's own messages are Russian. The log receives them
// in Windows-1251 (the code page of a Russian Windows), so they are written
// here as escaped 1251 bytes; this file itself is UTF-8 and each comment
// gives the text. Keep every Russian log text in this file, in that form.
#pragma once

namespace Tuning
{
namespace Messages
{
// "Ошибка файла настроек: невекторный параметр содержит более одного значения.\n"
const char kSeveralValues[] =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xE0\xE9\xEB\xE0 \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA: \xED\xE5\xE2\xE5\xEA\xF2\xEE\xF0\xED\xFB\xE9 \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0 \xF1\xEE\xE4\xE5\xF0\xE6\xE8\xF2 \xE1\xEE\xEB\xE5\xE5 \xEE\xE4\xED\xEE\xE3\xEE \xE7\xED\xE0\xF7\xE5\xED\xE8\xFF.\n";

// "Ошибка файла настроек: неизвестный тип параметра: %s \n"
const char kUnknownType[] =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xE0\xE9\xEB\xE0 \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA: \xED\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xFB\xE9 \xF2\xE8\xEF \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0: %s \n";

// "ошибка файла настроек: неуникальное имя параметра ...%s\n"
const char kDuplicateName[] =
    "\xEE\xF8\xE8\xE1\xEA\xE0 \xF4\xE0\xE9\xEB\xE0 \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA: \xED\xE5\xF3\xED\xE8\xEA\xE0\xEB\xFC\xED\xEE\xE5 \xE8\xEC\xFF \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0 ...%s\n";

// "ошибка описания параметра в строке %i '%s'\n"
const char kBadLine[] =
    "\xEE\xF8\xE8\xE1\xEA\xE0 \xEE\xEF\xE8\xF1\xE0\xED\xE8\xFF \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0 \xE2 \xF1\xF2\xF0\xEE\xEA\xE5 %i '%s'\n";

// Messages of the grammar library's own wording, kept in English.
const char kEndCheck[] = "%s : %s [Line: %u; Column: %u]\n";
const char kEndCheckSource[] = "Get";
const char kEndCheckText[] = "Error: Expected command or object tag";
const char kFileNotFound[] = "ERROR: File '%s' not found\n";
} // namespace Messages
} // namespace Tuning
