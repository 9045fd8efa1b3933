// The five menu texts as a user of each language sees them: chosen by the language's code and read from the
// translation archive inside the built library, as the first menu of a process does. The texts are written
// out here so that a translation that changes a menu text, or swaps two of them, is seen.
#include "core/stdafx.h"

#include "shellext/contextmenu/localisation/localisation.h"
#include "shellext/host/moduleglobals.h"
#include "tests/common/menulibrary.h"
#include "util/string/texttable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct LanguageMenu {
  const char* language;
  uint32_t code;            // the code letters, first letter in the lowest byte
  const wchar_t* texts[5];  // cancel receiving, remove from all devices, remove from this device, share, sync
};

const LanguageMenu kMenus[] = {
    {"English", 0,
     {L"Cancel receiving",
      L"Remove from all devices",
      L"Remove from this device",
      L"Share with Tollarin Pemrick",
      L"Sync to this device"}},
    {"Chinese (China)", 0x4E43687A,
      // 取消接收
     {L"\u53D6\u6D88\u63A5\u6536",
      // 从所有设备中移除
      L"\u4ECE\u6240\u6709\u8BBE\u5907\u4E2D\u79FB\u9664",
      // 从此设备中移除
      L"\u4ECE\u6B64\u8BBE\u5907\u4E2D\u79FB\u9664",
      // 使用 Tollarin Pemrick 共享
      L"\u4F7F\u7528 Tollarin Pemrick \u5171\u4EAB",
      // 同步到此设备
      L"\u540C\u6B65\u5230\u6B64\u8BBE\u5907"}},
    {"Dutch", 0x6C6E,
     {L"Ontvangen annuleren",
      L"Van alle apparaten weghalen",
      L"Van dit apparaat weghalen",
      L"Delen met Tollarin Pemrick",
      L"Naar dit apparaat synchroniseren"}},
    {"French", 0x7266,
      // Annuler la réception
     {L"Annuler la r\u00E9ception",
      L"Retirer de tous les appareils",
      L"Retirer de cet appareil",
      L"Partager avec Tollarin Pemrick",
      L"Synchroniser sur cet appareil"}},
    {"German", 0x6564,
     {L"Empfang abbrechen",
      // Von allen Geräten entfernen
      L"Von allen Ger\u00E4ten entfernen",
      // Von diesem Gerät entfernen
      L"Von diesem Ger\u00E4t entfernen",
      L"Mit Tollarin Pemrick teilen",
      // Auf dieses Gerät synchronisieren
      L"Auf dieses Ger\u00E4t synchronisieren"}},
    {"Italian", 0x7469,
     {L"Annulla ricezione",
      L"Rimuovi da tutti i dispositivi",
      L"Rimuovi da questo dispositivo",
      L"Condividi con Tollarin Pemrick",
      L"Sincronizza su questo dispositivo"}},
    {"Japanese", 0x616A,
      // 受信をキャンセル
     {L"\u53D7\u4FE1\u3092\u30AD\u30E3\u30F3\u30BB\u30EB",
      // すべてのデバイスから取り除く
      L"\u3059\u3079\u3066\u306E\u30C7\u30D0\u30A4\u30B9\u304B\u3089\u53D6\u308A\u9664\u304F",
      // このデバイスから取り除く
      L"\u3053\u306E\u30C7\u30D0\u30A4\u30B9\u304B\u3089\u53D6\u308A\u9664\u304F",
      // Tollarin Pemrick で共有
      L"Tollarin Pemrick \u3067\u5171\u6709",
      // このデバイスに同期
      L"\u3053\u306E\u30C7\u30D0\u30A4\u30B9\u306B\u540C\u671F"}},
    {"Korean", 0x6F6B,
      // 받기 취소
     {L"\uBC1B\uAE30 \uCDE8\uC18C",
      // 모든 장치에서 제거
      L"\uBAA8\uB4E0 \uC7A5\uCE58\uC5D0\uC11C \uC81C\uAC70",
      // 이 장치에서 제거
      L"\uC774 \uC7A5\uCE58\uC5D0\uC11C \uC81C\uAC70",
      // Tollarin Pemrick(으)로 공유
      L"Tollarin Pemrick(\uC73C)\uB85C \uACF5\uC720",
      // 이 장치에 동기화
      L"\uC774 \uC7A5\uCE58\uC5D0 \uB3D9\uAE30\uD654"}},
    {"Portuguese (Brazil)", 0x52427470,
     {L"Cancelar recebimento",
      L"Remover de todos os dispositivos",
      L"Remover deste dispositivo",
      L"Compartilhar com o Tollarin Pemrick",
      L"Sincronizar neste dispositivo"}},
    {"Russian", 0x7572,
      // Отменить получение
     {L"\u041E\u0442\u043C\u0435\u043D\u0438\u0442\u044C"
      L" \u043F\u043E\u043B\u0443\u0447\u0435\u043D\u0438\u0435",
      // Убрать со всех устройств
      L"\u0423\u0431\u0440\u0430\u0442\u044C \u0441\u043E \u0432\u0441\u0435\u0445"
      L" \u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432",
      // Убрать с этого устройства
      L"\u0423\u0431\u0440\u0430\u0442\u044C \u0441 \u044D\u0442\u043E\u0433\u043E"
      L" \u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u0430",
      // Поделиться через Tollarin Pemrick
      L"\u041F\u043E\u0434\u0435\u043B\u0438\u0442\u044C\u0441\u044F \u0447\u0435\u0440\u0435\u0437"
      L" Tollarin Pemrick",
      // Синхронизировать на это устройство
      L"\u0421\u0438\u043D\u0445\u0440\u043E\u043D\u0438\u0437\u0438\u0440\u043E\u0432\u0430\u0442\u044C"
      L" \u043D\u0430 \u044D\u0442\u043E \u0443\u0441\u0442\u0440\u043E\u0439\u0441\u0442\u0432\u043E"}},
    {"Spanish (Traditional)", 0x53457365,
      // Cancelar la recepción
     {L"Cancelar la recepci\u00F3n",
      L"Quitar de todos los dispositivos",
      L"Quitar de este dispositivo",
      L"Compartir con Tollarin Pemrick",
      L"Sincronizar en este dispositivo"}},
};

TEST(MenuTexts, EachLanguageFromTheBuiltLibrary) {
  MenuLibraryData library;
  ASSERT_NE(library.get(), nullptr);
  const HINSTANCE saved = ModuleInstance;
  ModuleInstance = library.get();
  for (const LanguageMenu& menu : kMenus) {
    LoadLanguage(menu.code);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(TextTable[258 + i], menu.texts[i]) << menu.language << ", id " << 258 + i;
    }
  }
  ModuleInstance = saved;
  LoadBuiltinEnglish();
}

}  // namespace
