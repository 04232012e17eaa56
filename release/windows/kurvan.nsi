; SPDX-FileCopyrightText: 2026 The Kurvan developers
; SPDX-License-Identifier: MIT
;
; The Windows installer of Kurvan, compiled by makensis from package.sh, which
; defines VERSION, VERSION4 (four numbers), ARCH, STAGE (the program folder),
; WORK (the generated file lists files.nsh and unfiles.nsh, the icon), SIZE_KB,
; OUTFILE and, when it signs, SIGN (the command that signs a file in place).
; See docs/windows.md for what it does on the user's PC.

Unicode true
; 64-bit, as the program: a 32-bit installer does nothing under a 64-bit wine.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestSupportedOS Win10
; The sample's date is the release's (package.sh sets every file's time).
SetDateSave on

!define APPNAME "Kurvan"
!define PUBLISHER "The Kurvan developers"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kurvan"
!define APPKEY "Software\Kurvan"

Name "${APPNAME}"
OutFile "${OUTFILE}"
BrandingText "${APPNAME} ${VERSION}"

; Per user without administrator rights unless the account may and chooses
; otherwise: the page, or /AllUsers on the command line as administrator.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_MUI
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Kurvan"
; An update goes where the version before it went, in the same mode.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${APPKEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${APPKEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"

!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!ifdef SIGN
    !uninstfinalize '${SIGN} "%1"' = 0
    !finalize '${SIGN} "%1"' = 0
!endif

!define MUI_ICON "${WORK}/kurvan.ico"
!define MUI_UNICON "${WORK}/kurvan.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartKurvan
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\licences"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the licences"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${APPNAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APPNAME} ${VERSION} Setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "2026 ${PUBLISHER}, MIT licence"

; The working folder of the Start-menu entry, where "Laden" looks for
; AU_00.ZEL: Documents\Kurvan of the user, or of all users (the Public
; Documents) for an installation for all; set by the mode.
Var Arbeitsordner

Function .onInit
    ; The mode's default folder, unless /D= named one.
    StrCpy $0 $INSTDIR
    !insertmacro MULTIUSER_INIT
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

Function StartKurvan
    SetOutPath "$Arbeitsordner"
    Exec '"$INSTDIR\kurvan.exe"'
FunctionEnd

Section "Kurvan"
    SetShellVarContext current
    ${If} $MultiUser.InstallMode == "AllUsers"
        SetShellVarContext all
    ${EndIf}
    StrCpy $Arbeitsordner "$DOCUMENTS\Kurvan"

    ; A version installed before leaves by its own uninstaller, which removes
    ; what it installed. The registry's root is the mode's (SHCTX): HKLM for
    ; all users, HKCU for one.
    ReadRegStr $0 SHCTX "${APPKEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        DetailPrint "Removing the version installed in $0"
        ExecWait '"$0\uninstall.exe" /S /$MultiUser.InstallMode _?=$0' $1
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    !include "${WORK}/files.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The working folder with the sample, so that "Laden" draws at once; a
    ; file of that name already there is the user's and stays.
    CreateDirectory "$Arbeitsordner"
    ${IfNot} ${FileExists} "$Arbeitsordner\AU_00.ZEL"
        CopyFiles /SILENT "$INSTDIR\AU_00.ZEL" "$Arbeitsordner\AU_00.ZEL"
    ${EndIf}
    SetOutPath "$Arbeitsordner"
    CreateShortcut "$SMPROGRAMS\Kurvan.lnk" "$INSTDIR\kurvan.exe" "" "$INSTDIR\kurvan.exe" 0 \
        SW_SHOWNORMAL "" "Kurvan, a viewer of ARPES spectra"

    WriteRegStr SHCTX "${APPKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${APPKEY}" "InstallMode" "$MultiUser.InstallMode"
    WriteRegStr SHCTX "${APPKEY}" "WorkingFolder" "$Arbeitsordner"
    WriteRegStr SHCTX "${UNINSTKEY}" "DisplayName" "${APPNAME}"
    WriteRegStr SHCTX "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\kurvan.exe,0"
    WriteRegStr SHCTX "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S /$MultiUser.InstallMode'
    WriteRegDWORD SHCTX "${UNINSTKEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD SHCTX "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTKEY}" "NoRepair" 1
SectionEnd

; Whether two files hold the same bytes: pushes 1 or 0.
Function un.SameFile
    Exch $R1 ; second file
    Exch
    Exch $R0 ; first file
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    StrCpy $R5 0
    FileOpen $R2 "$R0" r
    FileOpen $R3 "$R1" r
    ${If} $R2 != ""
    ${AndIf} $R3 != ""
        StrCpy $R5 1
        ${Do}
            ClearErrors
            FileReadByte $R2 $R0
            ${If} ${Errors}
                ; The first ended: the same only if the second ends too.
                ClearErrors
                FileReadByte $R3 $R1
                ${IfNot} ${Errors}
                    StrCpy $R5 0
                ${EndIf}
                ${Break}
            ${EndIf}
            ClearErrors
            FileReadByte $R3 $R1
            ${If} ${Errors}
            ${OrIf} $R0 != $R1
                StrCpy $R5 0
                ${Break}
            ${EndIf}
        ${Loop}
    ${EndIf}
    ${If} $R2 != ""
        FileClose $R2
    ${EndIf}
    ${If} $R3 != ""
        FileClose $R3
    ${EndIf}
    StrCpy $R0 $R5
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R1
    Exch $R0
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    ${If} $MultiUser.InstallMode == "AllUsers"
        SetShellVarContext all
    ${EndIf}
    ReadRegStr $Arbeitsordner SHCTX "${APPKEY}" "WorkingFolder"

    ; The sample in the working folder goes only as it was installed; the
    ; folder only when nothing else is in it.
    ${If} $Arbeitsordner != ""
        Push "$Arbeitsordner\AU_00.ZEL"
        Push "$INSTDIR\AU_00.ZEL"
        Call un.SameFile
        Pop $0
        ${If} $0 == 1
            Delete "$Arbeitsordner\AU_00.ZEL"
        ${EndIf}
        RMDir "$Arbeitsordner"
    ${EndIf}

    Delete "$SMPROGRAMS\Kurvan.lnk"
    !include "${WORK}/unfiles.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey SHCTX "${UNINSTKEY}"
    DeleteRegKey SHCTX "${APPKEY}"
SectionEnd
