# Word and dword string forms over a 32-byte buffer holding 0, 1, ..., 31: rep movsd, lodsw, stosw,
# scasd, cmpsw and a backward lodsd; state = final ESI offset | (last AL << 8).
.intel_syntax noprefix
.text
    mov edx, [esp+4]
    mov ebx, [esp+12]
    cld
    mov esi, edx
    lea edi, [edx+16]
    mov ecx, 2
    rep movsd
    mov esi, edx
    lodsw
    lea edi, [edx+24]
    stosw
    lea edi, [edx+4]
    mov eax, 0x07060504
    scasd
    setz byte ptr [edx+26]
    mov esi, edx
    lea edi, [edx+16]
    cmpsw
    setz byte ptr [edx+27]
    lea esi, [edx+28]
    std
    lodsd
    cld
    sub esi, edx
    movzx eax, al
    shl eax, 8
    or eax, esi
    mov [ebx], eax
    ret
