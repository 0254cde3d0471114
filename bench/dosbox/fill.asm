; A yardstick for presenting a 320x200 256-colour picture: mode 13h, and at
; every vertical retrace the whole of video memory filled with the next
; colour, until a key is pressed.
        org 100h
        mov ax, 13h
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor bx, bx
frame:
        mov dx, 3DAh
.in:    in al, dx               ; wait for the current retrace to end
        test al, 8
        jnz .in
.out:   in al, dx               ; then for the next one to start
        test al, 8
        jz .out
        inc bl
        mov al, bl
        mov ah, bl
        xor di, di
        mov cx, 32000
        cld
        rep stosw
        mov ah, 1               ; a key waiting?
        int 16h
        jz frame
        xor ah, ah
        int 16h
        mov ax, 3
        int 10h
        ret
