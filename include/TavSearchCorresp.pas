{ TavSearchCorresp: the four exports of the correspondent search library for Delphi and
  Free Pascal hosts. All texts are zero-terminated Windows-1251 (PAnsiChar); results are one
  byte, 1 true and 0 false; handles are 32-bit. The buffers must hold at least their width + 1
  bytes: COR_NAME 200, COR_CITY 200, COR_ADDR 250, COR_PHONE 50, COR_MOBPHONE 50, COR_EMAIL 50,
  COR_PASPDATA 20, COR_MOLNAME 250, COR_PCODE 10, CORLKDATE 20, CORLKOBL 20. Which thread may
  call what, what runs on the library's own threads, unloading without DeinitSearchDLL, loading
  again and ending the process: as TavSearchCorresp.h says. }
unit TavSearchCorresp;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  TavSearchLibrary = 'TavSearchCorresp.dll';
{$ELSE}
  TavSearchLibrary = 'TavSearchCorresp';
{$ENDIF}

{ Binds the library to the host's window and icon (the icon passes into the library's keeping). }
function InitSearchDLL(AppHandle: LongWord; IconHandle: LongWord): Byte;
  {$IFDEF WIN32}stdcall;{$ELSE}cdecl;{$ENDIF} external TavSearchLibrary name 'InitSearchDLL';

{ Releases the owner window, the icon and the results window. }
procedure DeinitSearchDLL;
  {$IFDEF WIN32}stdcall;{$ELSE}cdecl;{$ENDIF} external TavSearchLibrary name 'DeinitSearchDLL';

{ Direct search: the first source of Sources that finds IdNumber writes the buffers. }
function SearchCorespondent(Sources, IdNumber: PAnsiChar;
  CorName, CorCity, CorAddr, CorPhone, CorMobPhone, CorEmail, CorPaspData, CorMolName, CorPCode,
  CorLkDate, CorLkObl: PAnsiChar): Byte;
  {$IFDEF WIN32}stdcall;{$ELSE}cdecl;{$ENDIF} external TavSearchLibrary name 'SearchCorespondent';

{ Interactive choice: every source asked, the user picks a row in the results window. }
function ChooseCorespondent(Sources, IdNumber: PAnsiChar;
  CorName, CorCity, CorAddr, CorPhone, CorMobPhone, CorEmail, CorPaspData, CorMolName, CorPCode,
  CorLkDate, CorLkObl: PAnsiChar): Byte;
  {$IFDEF WIN32}stdcall;{$ELSE}cdecl;{$ENDIF} external TavSearchLibrary name 'ChooseCorespondent';

implementation

end.
