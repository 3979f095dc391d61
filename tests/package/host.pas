{ A Free Pascal host compiled with the installed unit, as the -dev package's README.Debian says:
  one direct search, and the name found, in Windows-1251.
    host SOURCES ID     exit 0 found (name=...), 1 not found (found=0), 2 InitSearchDLL failed }
program host;
uses TavSearchCorresp;
var
  Name, City: array[0..200] of AnsiChar;
  Addr, Mol: array[0..250] of AnsiChar;
  Phone, Mob, Mail: array[0..50] of AnsiChar;
  Pasp, LkDate, LkObl: array[0..20] of AnsiChar;
  PCode: array[0..10] of AnsiChar;
  Sources, Id: AnsiString;
  Found: Byte;
begin
  Sources := ParamStr(1);
  Id := ParamStr(2);
  if InitSearchDLL(0, 0) <> 1 then Halt(2);
  Found := SearchCorespondent(PAnsiChar(Sources), PAnsiChar(Id), Name, City, Addr, Phone, Mob, Mail, Pasp,
                              Mol, PCode, LkDate, LkObl);
  DeinitSearchDLL;
  if Found <> 1 then
  begin
    WriteLn('found=0');
    Halt(1);
  end;
  WriteLn('name=', Name);
end.
