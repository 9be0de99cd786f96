// The error-message tables, one per language with a table. Russian has none and falls back to
// English. The texts are UTF-8; each table ends with a row of code 0.
#include "quib/PuxErrorMessages.h"

namespace {

// English, also the fallback: the default branch below returns it, and PuxErrorMessageForCode
// searches it after another language's table misses. Rows are found by linear scan, so their order
// does not matter, but the code-0 row must stay last. Codes -1000, -1001, -1002 and -1005 each
// carry one %s for the caller's argument.
const ErrorRow enErrors[] = {
    {-1000, "Unable to open puxpack %s."},
    {-1001, "Can't load puxpack %s."},
    {-1002, "Packed file %s not found."},
    {-1003, "You can continue without signing into a profile, but your progress and preferences won't be "
            "saved.  Would you like to continue?"},
    {-1004, "Unable to access your save files. Please sign out of your account and sign back in."},
    {-1005, "A controller is disconnected. %s please reconnect the controller."},
    {-1006, "A controller is disconnected.  Please reconnect the controller."},
    {-1007, "Press\nto start"},
    {-1008, "You have been signed out of your profile.  You will now be returned to the title screen."},
    {-1009, "Please Wait."},
    {-1010, "No Current User."},
    {0, nullptr},
};
// French, selected by code 200; the same eleven codes as English, with one %s in the same four
// messages.
const ErrorRow frErrors[] = {
    {-1000, "Impossible d'ouvrir puxpack %s."},
    {-1001, "Impossible de charger puxpack %s."},
    {-1002, "Le fichier compressé %s est introuvable."},
    {-1003, "Vous pouvez poursuivre sans vous connecter à un profil, mais votre progression et vos "
            "préférences ne seront pas sauvegardées.  Voulez-vous continuer ?"},
    {-1004, "Impossible d'accéder aux fichiers de sauvegarde. Veuillez vous déconnecter de votre compte puis "
            "vous connecter à nouveau."},
    {-1005, "Une manette a été déconnectée.  %s Veuillez reconnecter la manette."},
    {-1006, "Une manette a été déconnectée.  Veuillez reconnecter la manette."},
    {-1007, "Appuyez\npour commencer"},
    {-1008, "Vous avez été déconnecté de votre profil.  Vous allez maintenant revenir à l'écran titre."},
    {-1009, "Veuillez patienter."},
    {-1010, "Pas d'utilisateur actuel."},
    {0, nullptr},
};
// Italian, selected by code 300; each English code has a row here, with a %s wherever English has
// one.
const ErrorRow itErrors[] = {
    {-1000, "Impossibile aprire puxpack %s."},
    {-1001, "Impossibile caricare puxpack %s."},
    {-1002, "File compresso %s non trovato."},
    {-1003, "Puoi continuare senza effettuare l'accesso con un profilo, ma progressi e preferenze non "
            "verranno salvati. Vuoi continuare?"},
    {-1004,
     "Impossibile accedere ai file di salvataggio, esci dal tuo account ed effettua di nuovo l'accesso."},
    {-1005, "Un controller è stato scollegato. %s ricollega il controller."},
    {-1006, "Un controller è stato scollegato. Ricollega il controller."},
    {-1007, "Premi\nper iniziare"},
    {-1008, "Sei stato disconnesso dal tuo profilo. Verrai riportato alla schermata del titolo."},
    {-1009, "Attendere."},
    {-1010, "Nessun utente corrente."},
    {0, nullptr},
};
// German, selected by code 400; the same eleven codes, and the same messages take one %s.
const ErrorRow deErrors[] = {
    {-1000, "Konnte puxpack %s nicht öffnen."},
    {-1001, "Konnte puxpack %s nicht laden."},
    {-1002, "Gepackte Datei %s nicht gefunden."},
    {-1003, "Sie können weitermachen, ohne angemeldet zu sein, aber ihr Spielfortschritt wird nicht "
            "gespeichert. Wollen Sie weitermachen?"},
    {-1004, "Ihre Spielstände können nicht gelesen werden. Bitte melden Sie sich ab und wieder an."},
    {-1005, "Ein Controller wurde getrennt. %s, bitte verbinden Sie den Controller."},
    {-1006, "Ein Controller wurde getrennt. Bitte verbinden Sie den Controller."},
    {-1007, "Drücke\nzum start"},
    {-1008, "Sie wurden von ihrem Profil abgemeldet. Sie kehren zum Startbildschirm zurück."},
    {-1009, "Bitte warten."},
    {-1010, "Kein User angemeldet."},
    {0, nullptr},
};
// Spanish, selected by code 500; the same codes as English, each with its argument count kept.
const ErrorRow esErrors[] = {
    {-1000, "No se puede abrir el puxpack %s."},
    {-1001, "No se puede cargar el puxpack %s."},
    {-1002, "No se ha encontrado el archivo empaquetado %s."},
    {-1003, "Puedes continuar sin conectarte a tu perfil, pero no se guardarán tu progreso ni las "
            "preferencias. ¿Quieres continuar?"},
    {-1004,
     "No se puede acceder a los archivos de guardado. Desconéctate de tu cuenta y vuelve a conectarte."},
    {-1005, "Se perdido la conexión con un mando. %s, vuelve a conectar el mando."},
    {-1006, "Se perdido la conexión con un mando. Vuelve a conectar el mando."},
    {-1007, "Pulsa\npara empezar"},
    {-1008, "Te has desconectado de tu perfil. Se te redirigirá a la pantalla del título."},
    {-1009, "Por favor, espera."},
    {-1010, "No hay usuarios identificados."},
    {0, nullptr},
};
// Only the terminator, so every search in it misses and PuxErrorMessageForCode goes on to English;
// code 600 selects it, which PuxLanguages gives to "ru".
const ErrorRow noErrors[] = {
    {0, nullptr},
};

} // namespace

// Takes the numeric codes of PuxLanguages' table; 100 and any unknown code, including 0 or
// negatives, reach the default branch, so the result is never null.
const ErrorRow* PuxErrorTableForCode(int32_t languageCode) {
    switch (languageCode) {
    case 200:
        return frErrors;
    case 300:
        return itErrors;
    case 400:
        return deErrors;
    case 500:
        return esErrors;
    case 600:
        return noErrors;
    default:
        return enErrors;
    }
}
