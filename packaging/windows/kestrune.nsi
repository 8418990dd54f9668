; Kestrune's setup program: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\Kestrune, with a Start menu shortcut and the entry
; in the user's list of installed programs.
;
; Built by cmake/windows_installer.cmake (the `installer` target), which passes:
;   VERSION       the version shown to the user, e.g. 0.4.32
;   VERSION_QUAD  four numbers for the file's version resource, e.g. 0.4.32.0
;   STAGE         the folder holding kestrune.exe (signed) and files.nsh
;   OUTFILE       the setup program to write
;   SIGN          (optional) the command that signs a file given as %1
;
; Switches:
;   (none)      the usual pages
;   /S          silent: no window at all, no questions
;   /PASSIVE    for updates: progress only, no questions
;   /RELAUNCH   starts Kestrune when the install is done (used with /PASSIVE)
;   /D=<folder> installs elsewhere (must come last)
; A running Kestrune is asked to end first; the setup waits for it (up to a
; minute) and says so when it does not end.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!macro REQUIRE NAME
  !ifndef ${NAME}
    !error "${NAME} must be defined (makensis -D${NAME}=...)"
  !endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE VERSION_QUAD
!insertmacro REQUIRE STAGE
!insertmacro REQUIRE OUTFILE

!define PRODUCT "Kestrune"
!define IDENTIFIER "app.kestrune.desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune"
!define SCHEME_KEY "Software\Classes\kestrune"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!ifndef RUN_VALUE
  !define RUN_VALUE "Kestrune"
!endif
; The running program's session mutex and its message window (named by the identifier).
!define INSTANCE_MUTEX "Local\${IDENTIFIER}"
!define MESSAGE_WINDOW_CLASS "KestruneMessageWindow"
!define SYNCHRONIZE 0x00100000
!define END_WAIT_TICKS 240 ; of 250 ms: one minute

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "Uninstall ${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PRODUCT}"

!ifdef SIGN
  !finalize '${SIGN}'
  !uninstfinalize '${SIGN}'
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Var Passive
Var Relaunch

!define MUI_ICON "${STAGE}/kestrune.ico"
!define MUI_UNICON "${STAGE}/kestrune.ico"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipInPassiveMode
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipInPassiveMode
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrune.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is uninstalled"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} has been removed from this computer.$\r$\n$\r$\nYour settings and the log are kept in $APPDATA\${IDENTIFIER}, so that a new install finds them. Delete that folder to remove them too."
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; Asks a running Kestrune to end and waits for it. The argument on the stack
; says whether to ask the user first ("ask") or not ("quiet"); UN is "un." in
; the uninstaller, whose files are removed rather than replaced.
!macro END_RUNNING_COPY UN WHAT
Function ${UN}EndRunningCopy
  Exch $R0
  Push $0
  Push $1
  Push $2
  System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p .r0'
  ${If} $0 == 0
    Goto done
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r0)'
  ${If} $R0 == "ask"
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "${PRODUCT} is running. It will close so that its files can be ${WHAT}.$\r$\n$\r$\nChoose OK to close it and go on." /SD IDOK IDOK ask
    SetErrorLevel 2
    Quit
  ${EndIf}
  ask:
  System::Call 'user32::FindWindowExW(p -3, p 0, w "${MESSAGE_WINDOW_CLASS}", w "${IDENTIFIER}") p .r1'
  ${If} $1 != 0
    System::Call 'user32::PostMessageW(p r1, i ${WM_CLOSE}, p 0, p 0)'
  ${EndIf}
  StrCpy $2 0
  wait:
  Sleep 250
  System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p .r0'
  ${If} $0 == 0
    Goto done
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r0)'
  IntOp $2 $2 + 1
  ${If} $2 < ${END_WAIT_TICKS}
    Goto wait
  ${EndIf}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} did not close within a minute, so its files cannot be ${WHAT}.$\r$\n$\r$\nQuit ${PRODUCT} from its icon in the notification area, then choose Retry. Nothing has been changed." /SD IDCANCEL IDRETRY ask
  SetErrorLevel 3
  Quit
  done:
  Pop $2
  Pop $1
  Pop $0
  Pop $R0
FunctionEnd
!macroend
!insertmacro END_RUNNING_COPY "" "replaced"
!insertmacro END_RUNNING_COPY "un." "removed"

Function .onInit
  StrCpy $Passive 0
  StrCpy $Relaunch 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PASSIVE" $R1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/RELAUNCH" $R1
  ${IfNot} ${Errors}
    StrCpy $Relaunch 1
  ${EndIf}
  ${If} ${Silent}
  ${OrIf} $Passive == 1
    Push "quiet"
  ${Else}
    Push "ask"
  ${EndIf}
  Call EndRunningCopy
FunctionEnd

Function SkipInPassiveMode
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SectionProgram
  SectionIn RO
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${STAGE}/kestrune.exe"
  ; What the program needs beside it (the webview's loader and its licence, when the build has them).
  !include "${STAGE}/files.nsh"
  ; How this copy was installed: the updater reads it.
  FileOpen $0 "$INSTDIR\install-kind" w
  FileWrite $0 "nsis$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kestrune.exe" "" "$INSTDIR\kestrune.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrune.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Function .onInstSuccess
  ${If} $Relaunch == 1
    Exec '"$INSTDIR\kestrune.exe"'
  ${EndIf}
FunctionEnd

Function un.onInit
  ${If} ${Silent}
    Push "quiet"
  ${Else}
    Push "ask"
  ${EndIf}
  Call un.EndRunningCopy
FunctionEnd

Section "Uninstall"
  ; Only what the setup program put there: a folder chosen with /D may hold more.
  Delete "$INSTDIR\kestrune.exe"
  !include "${STAGE}/unfiles.nsh"
  Delete "$INSTDIR\install-kind"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The entries the program writes itself: the "kestrune" links and launch at login.
  DeleteRegKey HKCU "${SCHEME_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DetailPrint "Your settings and the log are kept in $APPDATA\${IDENTIFIER}."
SectionEnd
